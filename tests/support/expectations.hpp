// What a failing test should say: records printed field by field, and one
// check for "this call fails with DOS number N".
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <ostream>
#include <string_view>

#include "core/monster_record.hpp"
#include "core/player_record.hpp"

namespace qiv {

// Every named field with its value, one per line, so that a failing
// comparison of two records shows which fields differ.
void PrintTo(const PlayerRecord& record, std::ostream* os);
void PrintTo(const MonsterRecord& record, std::ostream* os);

namespace test {

// The DOS number of the IoError `call` throws, or 0 when it throws none.
int dosNumberOf(const std::function<void()>& call);

// Passes when `call` throws an IoError with this DOS number (and, when
// `file` is given, for that file); otherwise says what happened instead.
::testing::AssertionResult failsWithDos(int number, const std::function<void()>& call, std::string_view file = {});

// Passes when `actual` is byte for byte the golden file tests/golden/<name>;
// otherwise names the first line that differs. With QIV_UPDATE_GOLDEN=1 in
// the environment the golden file is written from `actual` instead (after a
// deliberate change; review the difference before committing it).
::testing::AssertionResult matchesGolden(std::string_view name, const std::string& actual);

}  // namespace test
}  // namespace qiv
