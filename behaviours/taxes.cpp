// Taxes: once a run the tax collector visits every real player. A living
// player pays a tenth of the gold on hand and in the bank; a player without
// money loses the weapon or the armour for a small refund, and one who owns
// neither is declared executed. Every visit is told by mail.
#include <array>
#include <string>

#include "behaviours/behaviours.hpp"
#include "behaviours/frame.hpp"
#include "core/tables/equipment.hpp"

namespace qiv {

namespace {

// Money on hand and in the bank that overflows counts as this much.
constexpr std::int32_t kOverflowedTotal = 2000000000;

void payInKind(RunState& s, TextWriter& mail) {
    PlayerRecord& r = s.actor;
    mail.writeLine("  `2You didn't have enough gold to meet his demands!");
    bool takeWeapon = s.rng.random(2, "taxes: weapon or armour") + 1 == 1;
    // The toss gives way when only the other item is there to take.
    if (takeWeapon && r.weaponNumber() == 0 && r.armourNumber() != 0)
        takeWeapon = false;
    else if (!takeWeapon && r.armourNumber() == 0 && r.weaponNumber() != 0)
        takeWeapon = true;

    if (r.weaponNumber() == 0 && r.armourNumber() == 0) {
        mail.writeLine("  `2You are summarily executed for not having the cash or the payment in kind");
        mail.writeLine("  `2to pay your taxes like a dutiful citizen!");
        // Only told: the record keeps its life and everything else.
        ++s.counted.deaths;
        appendNews(s, {"`0  " + r.name() + "`2 was executed for not paying taxes!", "`.", kNewsSeparator});
    } else if (takeWeapon && r.weaponNumber() > 0) {
        mail.writeLine("  `2He took your " + r.weaponName() + " and refunded only half its value -");
        mail.writeLine("  `2taking the rest as taxes! You curse the tax man for his greed!");
        // The refund replaces the gold; a number beyond the table gives nothing back.
        if (const ItemRow* weapon = weaponRow(r.weaponNumber())) {
            r.setGold(itemRefundTable[static_cast<std::size_t>(r.weaponNumber() - 1)]);
            r.setStrength(r.strength() - weapon->power);
        }
        r.setWeaponNumber(0);
        r.setWeaponName("Bare Hands");
    } else if (!takeWeapon && r.armourNumber() > 0) {
        mail.writeLine("  `2He took your " + r.armourName() + " and refunded only half its value -");
        mail.writeLine("  `2taking the rest as taxes! You curse the tax man for his greed!");
        if (const ItemRow* armour = armourRow(r.armourNumber())) {
            r.setGold(itemRefundTable[static_cast<std::size_t>(r.armourNumber() - 1)]);
            r.setDefence(r.defence() - armour->power);
        }
        r.setArmourNumber(0);
        r.setArmourName("Clothes");
    }
}

void payTaxes(RunState& s, TextWriter& mail) {
    PlayerRecord& r = s.actor;
    std::int32_t total = add32(r.gold(), r.bank());
    if (total < 0) total = kOverflowedTotal;
    if (total <= 0) {
        payInKind(s, mail);
        return;
    }
    mail.writeLine("  `2You were able to meet his demands.. although grudgingly..");
    // A tenth, halves rounded up; formed in 64 bits so a total near the top
    // of the 32-bit range cannot turn the tax negative.
    const auto tax = static_cast<std::int32_t>((std::int64_t{total} + 5) / 10);
    if (tax > 0) {
        mail.writeLine("  `2You pay `0" + std::to_string(tax) + "`2 gold in tax!");
        if (tax > r.gold()) {
            r.setBank(sub32(r.bank(), sub32(tax, r.gold())));
            r.setGold(0);
        } else {
            r.setGold(r.gold() - tax);
        }
    } else {
        mail.writeLine("  `2You pay `0" + std::to_string(total) + "`2 gold in tax (your last cent!)");
        r.setGold(0);
        r.setBank(0);
    }
}

}  // namespace

void taxes(RunState& s) {
    s.roster.seek(0);
    while (!s.roster.atEnd()) {
        s.roster.readNext(s.actor);
        if (isNpc(s.actor) || isKingNpc(s.actor) || isDeletedSlot(s.actor)) continue;
        const std::int32_t i = s.roster.position() - 1;
        const std::string name = s.actor.name();

        TextWriter mail = openMailbox(s, i);
        mail.writeLine();
        announce(s, name + " Being Taxed!");
        mail.writeLine("  `0Taxes!`2");
        mail.writeLine(kMailSeparator);
        mail.writeLine("  `2The `0Tax Collector`2 came by today.");
        mail.writeLine("  `2");

        if (s.actor.deadFlag() != 0 || killedThisRun(name, {&s.slainVictims, &s.trickVictims, &s.spellVictims})) {
            mail.writeLine("  `2Dead or severely angry people are exempt from taxes, however, and");
            mail.writeLine("  `2considering your state at the time he visits, you avoid paying!");
        } else {
            payTaxes(s, mail);
            writeBack(s, s.actor, i);
        }
        mail.writeLine("  `2");
        mail.close();
    }
    s.roster.seek(0);
}

}  // namespace qiv
