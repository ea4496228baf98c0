/*
 * Gives one lesson by copying the class's points and uses out of the record, raising the copy and
 * writing both back, so skillOf and setSkill must treat each class alike.
 */
#include "behaviours/advancement.hpp"

namespace qiv {

namespace {

constexpr std::int32_t kMaxSkillPoints = 40;
constexpr std::int32_t kMaxUsesBeforeLesson = 10;

struct Skill {
    std::int32_t points;
    std::int32_t uses;
};

Skill skillOf(const PlayerRecord& r) {
    switch (r.skillClass()) {
        case 1: return {r.deathKnightPoints(), r.deathKnightUses()};
        case 2: return {r.mysticalPoints(), r.mysticalUses()};
        default: return {r.thiefPoints(), r.thiefUses()};
    }
}

void setSkill(PlayerRecord& r, Skill k) {
    switch (r.skillClass()) {
        case 1: r.setDeathKnightPoints(k.points), r.setDeathKnightUses(k.uses); break;
        case 2: r.setMysticalPoints(k.points), r.setMysticalUses(k.uses); break;
        default: r.setThiefPoints(k.points), r.setThiefUses(k.uses); break;
    }
}

}  // namespace

void trainSkill(PlayerRecord& r) {
    Skill k = skillOf(r);
    if (k.points + 1 <= kMaxSkillPoints) ++k.points;
    // The points tested are the ones just raised: 3 become 4 and earn a use in the same lesson, 4
    // become 5 and earn none.
    if (k.points >= 4 && k.points <= kMaxSkillPoints && k.points % 4 == 0 && k.uses <= kMaxUsesBeforeLesson) ++k.uses;
    setSkill(r, k);
}

}  // namespace qiv
