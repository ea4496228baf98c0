// The night log as a sysop's batch reads it back: one line per run, for a
// whole night, each refusal and a failure, every field in its place.
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "core/text_formats.hpp"
#include "driver/night_log.hpp"
#include "platform/store/dir_lock.hpp"
#include "tests/reliability/limited_run.hpp"
#include "tests/reliability/night_support.hpp"
#include "tests/support/fixture.hpp"

namespace qiv {
namespace {

using test::ProcessResult;
using test::TempGameDir;

using Fields = std::map<std::string, std::string>;

// Splits a log line into its KEY=VALUE fields, unquoting quoted values.
// Fails the test on anything that is not in the format.
std::vector<std::pair<std::string, std::string>> parseFields(const std::string& line) {
    // A list of pairs keeps the order of the fields and any key that occurs twice. readLog
    // compares both with kKeys; a map would hide them.
    std::vector<std::pair<std::string, std::string>> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t eq = line.find('=', at);
        EXPECT_NE(eq, std::string::npos) << line.substr(at);
        // The break is needed besides the failed expectation, which lets the loop go on. npos + 1
        // wraps to 0, so parsing would start again at the front of the line and never end.
        if (eq == std::string::npos) break;
        std::string key = line.substr(at, eq - at), value;
        at = eq + 1;
        if (at < line.size() && line[at] == '"') {
            // The loop starts behind the opening quote and ends at the first bare quote. An
            // escaped one never reaches the loop's test, because the body takes it together with
            // its backslash.
            for (++at; at < line.size() && line[at] != '"'; ++at) {
                // The \x form has to be tested before the general escape, which would otherwise
                // take the x as the escaped character and leave the two digits in the value.
                if (line[at] == '\\' && line.compare(at + 1, 1, "x") == 0) {
                    value += static_cast<char>(std::stoi(line.substr(at + 2, 2), nullptr, 16));
                    // From the backslash, three steps lead to the second hex digit, and the loop's
                    // own ++at leads past it. For \x7F that is four characters read and one byte,
                    // 127, added.
                    at += 3;
                } else if (line[at] == '\\') {
                    value += line[++at];
                } else {
                    value += line[at];
                }
            }
            // Reaching the end of the line here means that no closing quote came. The ++at below
            // then goes one past the end, which is why the later tests ask for at < line.size()
            // and not for equality.
            EXPECT_LT(at, line.size()) << "unclosed quote: " << line;
            ++at;
        } else {
            // An unquoted value runs to the next space or to the end of the line, so it may be
            // empty but cannot contain a space.
            const std::size_t end = line.find(' ', at);
            value = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? line.size() : end;
        }
        fields.emplace_back(key, value);
        if (at < line.size()) {
            EXPECT_EQ(line[at], ' ') << line;
            ++at;
        }
    }
    return fields;
}

// The order is part of the format: a field that is added, dropped or moved in the log fails every
// test that calls readLog until this list follows.
const std::vector<std::string> kKeys{"time",  "day",     "parameter", "exit",      "outcome", "created", "deleted",
                                     "mailboxes", "letters", "replies", "marriages", "deaths",  "news",    "ms"};

// The log's lines, each checked for every key in order.
std::vector<Fields> readLog(const std::string& path) {
    // The directory is opened at the root and the path given without its first slash, so the path
    // must be absolute.
    const std::string text = readWholeFile(GameDir("/"), path.substr(1));
    std::vector<Fields> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const auto fields = parseFields(line);
        std::vector<std::string> keys;
        for (const auto& f : fields) keys.push_back(f.first);
        EXPECT_EQ(keys, kKeys) << line;
        // Only now do the fields go into a map, for lookup by name. Order and repeated keys are
        // lost in it, so the comparison with kKeys has to come before.
        lines.emplace_back(fields.begin(), fields.end());
        // These fields may hold digits only. The day is not among them, since it can be a date
        // such as 2026-12-22 or a negative counter such as -3.
        for (const char* number : {"exit", "created", "deleted", "mailboxes", "letters", "replies", "marriages",
                                   "deaths", "news", "ms"})
            EXPECT_EQ(lines.back()[number].find_first_not_of("0123456789"), std::string::npos) << line;
    }
    // getline would also return a last line without its newline, so the ending is checked on the
    // whole text. An empty log fails here too.
    EXPECT_TRUE(text.ends_with('\n'));
    return lines;
}

int count(const std::string& text, std::string_view what) {
    int n = 0;
    // The search goes on one character after each hit, so overlapping hits count as well: "aa" is
    // found twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

int npcs(const TempGameDir& t) {
    int n = 0;
    for (const PlayerRecord& r : t.roster()) n += isNpc(r);
    return n;
}

// The mailboxes the mail intake serves: those of NPCs and King NPCs.
int npcMailboxes(const TempGameDir& t) {
    int n = 0;
    const std::vector<PlayerRecord> roster = t.roster();
    // A record's index in the roster is the number of its mailbox, so the loop needs the index and
    // not just the record. Only mailboxes whose file exists are counted.
    for (std::size_t i = 0; i < roster.size(); ++i)
        n += (isNpc(roster[i]) || isKingNpc(roster[i])) && t.exists(mailboxName(static_cast<std::int32_t>(i)));
    return n;
}

// Gives each test a log of its own in a directory outside the game, because a log inside the game
// directory is refused. The runs of one test share that log, and each adds its line to it.
class NightLog : public ::testing::Test {
protected:
    NightLog() : logDir_(makeTempDirectory("qivlog-")), log_(logDir_ + "/nights.log") {}
    ~NightLog() override { removeTree(logDir_); }

    // Runs the program with the log option put before the test's own arguments. The fixed default
    // clock is what lets the tests expect an exact time in the line.
    ProcessResult run(TempGameDir& t, std::vector<std::string> args, const std::string& clock = "2026-12-22 03:15:42.17") {
        std::vector<std::string> all{"--log", log_};
        all.insert(all.end(), args.begin(), args.end());
        return test::runProgram(test::qivvarnPath(), all, t.path(), {{"QIV_CLOCK", clock}});
    }
    // Reads the whole log again, so the format of the earlier lines is checked each time too.
    // Without a line it returns an empty map, and the caller's at() then throws and fails the
    // test.
    Fields lastLine() {
        const std::vector<Fields> lines = readLog(log_);
        return lines.empty() ? Fields{} : lines.back();
    }

    // logDir_ must stay declared before log_: members are initialised in this order, and log_ is
    // built from logDir_.
    std::string logDir_, log_;
};

TEST_F(NightLog, AWholeNightIsLoggedWithWhatItDid) {
    TempGameDir t;
    sample::writeSampleWorld(t.dir());
    // Both counts are taken before the run, since the log speaks of the mailboxes the night found
    // and of the NPCs it added to those already there.
    const int mailboxesBefore = npcMailboxes(t);
    const int npcsBefore = npcs(t);

    const ProcessResult r = run(t, {});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Fields f = lastLine();
    EXPECT_EQ(f.at("time"), "2026-12-22T03:15:42");
    EXPECT_EQ(f.at("day"), "1207");  // TIME.DAT's counter
    EXPECT_EQ(f.at("parameter"), "");
    EXPECT_EQ(f.at("exit"), "0");
    EXPECT_EQ(f.at("outcome"), "done");
    // The difference in the roster equals the number created only because nothing was deleted,
    // which the next line checks.
    EXPECT_EQ(f.at("created"), std::to_string(npcs(t) - npcsBefore));
    EXPECT_EQ(f.at("deleted"), "0");
    EXPECT_EQ(f.at("mailboxes"), std::to_string(mailboxesBefore));
    const std::string news = t.read("LOGNOW.TXT");
    EXPECT_EQ(f.at("news"), std::to_string(count(news, kNewsSeparator)));
    EXPECT_EQ(f.at("marriages"), std::to_string(count(news, "said YES to")));
    EXPECT_NE(f.at("letters"), "0");
    EXPECT_NE(f.at("replies"), "0");
    EXPECT_NE(f.at("deaths"), "0");

    // "*" deletes every NPC and makes 25 new ones; the log appends.
    const int npcsNow = npcs(t);
    // Counted again before the second run: "*" deletes the NPCs, and afterwards their number could
    // no longer be read from the roster.
    const int mailboxesNow = npcMailboxes(t);
    ASSERT_EQ(run(t, {"*"}, "2026-12-23 03:15:42.17").exitCode, 0);
    const std::vector<Fields> lines = readLog(log_);
    // Two lines prove that the second run kept the first one's line. The check is fatal because
    // lines[1] is read below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].at("parameter"), "*");
    EXPECT_EQ(lines[1].at("deleted"), std::to_string(npcsNow));
    EXPECT_EQ(lines[1].at("created"), "25");
    EXPECT_EQ(lines[1].at("mailboxes"), std::to_string(mailboxesNow));
}

// One case of the table test. The last two members have defaults, so a case names them only where
// the day is not TIME.DAT's 1207 or a parameter was given. The outcome is a prefix, which leaves
// room for details after it.
struct LoggedRun {
    const char* what;
    std::function<void(TempGameDir&)> prepare;
    std::vector<std::string> args;
    int exitCode;
    std::string outcome;
    std::string day = "1207";
    std::string parameter = "";
};

TEST_F(NightLog, EachRefusalAndAFailureIsLoggedInWords) {
    const auto world = [](TempGameDir& t) { sample::writeSampleWorld(t.dir()); };
    // Without TIME.DAT there is no day counter to log, and the expected day becomes the clock's
    // date, 2026-12-22.
    const auto withoutTimeDat = [](TempGameDir& t) {
        sample::writeSampleWorld(t.dir());
        t.dir().remove("TIME.DAT");
    };
    // The lock and its GameDir live outside the cases, because the lock must still be held after
    // prepare has returned, while the program runs.
    std::optional<DirectoryLock> held;
    std::unique_ptr<GameDir> holder;
    const LoggedRun cases[] = {
        {"VARN's day counter has not moved",
         [](TempGameDir& t) {
             sample::writeSampleWorld(t.dir());
             // TIME.DAT of the sample world stands at 1207 as well. The same number in both files
             // means that this day is done, and the run ends with 0, not with an error code.
             sample::writeBytes(t.dir(), "VARNTIME.QIV", "1207\r\n");
         },
         {}, 0, "refused: VARN's day counter has not moved"},
        {"already run today",
         [&](TempGameDir& t) {
             withoutTimeDat(t);
             // The length is given because the literal contains zero bytes; without it the string
             // would end after its first three.
             sample::writeBytes(t.dir(), "QIVTIME.DAT", std::string("\xEA\x07\x0C\x00\x16\x00", 6));
         },
         {}, 2, "refused: already run today", "2026-12-22"},
        {"host-day-counter off: the date is the day",
         [&](TempGameDir& t) {
             world(t);
             sample::writeBytes(t.dir(), "QIVVARN.CFG", std::string(13, '\1') + '\0');
             sample::writeBytes(t.dir(), "QIVTIME.DAT", std::string("\xEA\x07\x0C\x00\x16\x00", 6));
         },
         {"!"}, 2, "refused: already run today", "2026-12-22", "!"},
        {"no PLAYER.DAT", [](TempGameDir&) {}, {}, 1, "refused: no PLAYER.DAT in this directory", "2026-12-22"},
        {"the lock is held",
         [&](TempGameDir& t) {
             world(t);
             holder = std::make_unique<GameDir>(t.path());
             std::optional<DirectoryLock> lock = DirectoryLock::acquire(*holder);
             ASSERT_TRUE(lock.has_value());
             // Moved out of the lambda, since the local object is destroyed when the lambda
             // returns.
             held.emplace(std::move(*lock));
         },
         {}, 75, "refused: the game directory is in use (QIVVARN.LCK)"},
        {"an unknown option", world, {"--bogus"}, 64, "refused: bad command line: unknown option --bogus"},
        {"two parameters", world, {"*", "PLAYER.DAT"}, 64, "refused: bad command line: more than one parameter",
         "1207", "*"},
        {"a texts file that cannot be used",
         [&](TempGameDir& t) {
             world(t);
             // This is valid JSON with a number under barRemarks. The expected outcome names both
             // the file and the key.
             sample::writeBytes(t.dir(), "QIVTEXTS.JSON", "{\"barRemarks\": 3}");
         },
         {}, 78, "refused: the texts file cannot be used: QIVTEXTS.JSON: barRemarks"},
        // Told from a saved night, which the web site dates its news by.
        {"a dry run", world, {"--dry-run"}, 0, "dry run: nothing was saved"},
        {"a failed file operation",
         [&](TempGameDir& t) {
             world(t);
             t.dir().remove("LENEMY.DAT");
         },
         {}, 2, "failed: I/O error 2 (file not found): open LENEMY.DAT"},
    };
    for (const LoggedRun& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh game directory, while the log is shared and grows by one line per
        // case.
        TempGameDir t;
        c.prepare(t);
        const ProcessResult r = run(t, c.args);
        // Let go before the next case, and the lock before the GameDir it was acquired through. In
        // a case that took no lock both calls do nothing.
        held.reset();
        holder.reset();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        const Fields f = lastLine();
        EXPECT_EQ(f.at("exit"), std::to_string(c.exitCode));
        EXPECT_TRUE(f.at("outcome").starts_with(c.outcome)) << f.at("outcome");
        EXPECT_EQ(f.at("time"), "2026-12-22T03:15:42");
        EXPECT_EQ(f.at("day"), c.day);
        EXPECT_EQ(f.at("parameter"), c.parameter);
        // Only a refusal must show zeros. The dry run and the failed file operation are left out,
        // as those runs may have counted some work already.
        if (c.outcome.starts_with("refused")) {
            for (const char* counter : {"created", "deleted", "mailboxes", "letters", "news"})
                EXPECT_EQ(f.at(counter), "0") << counter;
        }
    }
    // One line per case, no more and no fewer: a run that logged nothing would leave the previous
    // case's line as the last, and one that logged twice would show up here.
    EXPECT_EQ(readLog(log_).size(), std::size(cases));
}

TEST_F(NightLog, QivLogNamesTheLogAndAParameterIsQuoted) {
    TempGameDir t;
    sample::writeSampleWorld(t.dir());
    // Calls runProgram directly, because run() would add --log and the variable would not be
    // tested alone. The parameter ends in a backslash, which must be escaped, or it would swallow
    // the closing quote of the field.
    const ProcessResult r = test::runProgram(test::qivvarnPath(), {"say \"hi\"\\"}, t.path(),
                                             {{"QIV_CLOCK", "2026-12-22 03:15:42.17"}, {"QIV_LOG", log_}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(lastLine().at("parameter"), "say \"hi\"\\");
    EXPECT_EQ(lastLine().at("outcome"), "done");
}

// A night log that would be a game file, or no file of its own, is refused
// before the night with 64 and one line, by --log and by QIV_LOG alike, and
// so is such a draw trace (QIV_TRACE): the game keeps every byte, and
// nothing waits on a FIFO.
TEST_F(NightLog, ALogInTheGameOrNotAFileOfItsOwnIsRefusedBeforeTheNight) {
    TempGameDir t;
    sample::writeSampleWorld(t.dir());
    sample::writeBytes(t.dir(), "LOGNOW.TXT", "news\r\n");
    sample::writeBytes(t.dir(), "QIVVARN.JNL", "");
    ::mkdir((t.path() + "/sub").c_str(), 0755);
    // The directory's own name is needed for the path "../name/TIME.DAT", which leaves the game
    // directory and comes back into it.
    const std::string game = t.path(), name = game.substr(game.rfind('/') + 1);
    ASSERT_EQ(::symlink((game + "/PLAYER.DAT").c_str(), (logDir_ + "/roster-link").c_str()), 0);
    ASSERT_EQ(::symlink(game.c_str(), (logDir_ + "/game-link").c_str()), 0);
    // A hard link has a path outside the game and is no symbolic link, so only the identity of the
    // file tells that it is BAR.TXT.
    ASSERT_EQ(::link((game + "/BAR.TXT").c_str(), (logDir_ + "/bar-hard").c_str()), 0);
    // Opening a FIFO for writing normally waits for a reader, and none comes here. A program that
    // opened it before checking would hang.
    ASSERT_EQ(::mkfifo((logDir_ + "/fifo").c_str(), 0644), 0);
    const std::string logs[] = {
        "PLAYER.DAT", "./LENEMY.DAT", game + "/MAIL21.DAT", "LOGNOW.TXT", "QIVVARN.JNL", "QIVVARN.LCK",
        "NEW.LOG", "sub/../NEW.LOG", "sub/NEW.LOG", "../" + name + "/TIME.DAT", logDir_ + "/game-link/BAR.TXT",
        logDir_ + "/roster-link", logDir_ + "/bar-hard", logDir_ + "/fifo", logDir_, "/dev/full",
        logDir_ + "/missing/night.log",
    };
    // Takes names and contents, so a file that was created counts as a change just like one that
    // was written to. "sub" is skipped because it is a directory and has no bytes to read.
    const auto files = [&] {
        std::map<std::string, std::string> out;
        for (const std::string& n : listDirectory(t.dir()))
            if (n != "sub") out.emplace(n, t.read(n));
        return out;
    };
    const auto before = files();
    for (const std::string& log : logs) {
        for (const char* way : {"--log", "QIV_LOG", "QIV_TRACE"}) {
            SCOPED_TRACE(log + " (" + way + ")");
            std::vector<std::string> args = {test::qivvarnPath()};
            // The comparison goes through std::string because way is a const char*; two bare
            // pointers would be compared by address, not by text.
            if (way == std::string("--log")) args.insert(args.end(), {"--log", log});
            std::vector<std::pair<std::string, std::string>> env{{"QIV_CLOCK", "2026-12-22 03:15:42.17"}};
            if (way != std::string("--log")) env.emplace_back(way, log);
            // The program runs inside the game directory, so the relative paths in the list point
            // into it. The guard of ten seconds turns a hang into a failed test.
            const test::LimitedResult r = test::runLimited(args, game, env, {.guardSeconds = 10});
            ASSERT_FALSE(r.timedOut());
            EXPECT_EQ(r.exitCode, 64) << r.err;
            EXPECT_EQ(r.out, "");
            const std::string said = way == std::string("QIV_TRACE") ? "qivvarn: QIV_TRACE=" + log : "qivvarn: the night log " + log;
            EXPECT_TRUE(r.err.starts_with(said + " is refused: ")) << r.err;
            // The first newline must be the last character, which allows one line only. Empty text
            // would slip through here, as both sides become npos, but the check above has failed
            // by then.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
            // Compared inside EXPECT_TRUE, so that a failure does not print the contents of every
            // game file.
            EXPECT_TRUE(files() == before);
        }
    }
    EXPECT_EQ(readWholeFile(GameDir(logDir_), "bar-hard"), before.at("BAR.TXT"));
    // A dry run and the colouring tool keep a trace to the same rules.
    for (const auto& args : std::vector<std::vector<std::string>>{{test::qivvarnPath(), "--dry-run"}, {QIV_QIVCOL_PATH}}) {
        SCOPED_TRACE(args.back());
        const test::LimitedResult r =
            test::runLimited(args, game, {{"QIV_CLOCK", "2026-12-22 03:15:42.17"}, {"QIV_TRACE", "PLAYER.DAT"}}, {.guardSeconds = 10});
        EXPECT_EQ(r.exitCode, 64) << r.err;
        // Searched for anywhere in the text, since two different programs are run here and the
        // start of the line is left open.
        EXPECT_NE(r.err.find("QIV_TRACE=PLAYER.DAT is refused: it lies in the game directory"), std::string::npos) << r.err;
        EXPECT_TRUE(files() == before);
    }
}

TEST(NightLogLine, ControlBytesAndQuotesAreEscaped) {
    NightLogLine l;
    l.at = LocalDateTime{2026, 1, 2, 3, 4, 5, 6};
    l.day = "-3";
    // Seven bytes, one for each case: plain letters, a quote, a backslash, and the control bytes
    // 0x01 and 0x7F.
    l.parameter = std::string("a\"b\\c\x01\x7f", 7);
    l.outcome = "done";
    l.milliseconds = 12;
    // Quote and backslash get a backslash in front, control bytes become \x and two upper-case
    // digits, so 0x7F is written \x7F. The time stops at the seconds, and the counters not set
    // above appear as 0 instead of being left out.
    EXPECT_EQ(formatNightLogLine(l),
              "time=2026-01-02T03:04:05 day=-3 parameter=\"a\\\"b\\\\c\\x01\\x7F\" exit=0 outcome=\"done\" created=0 "
              "deleted=0 mailboxes=0 letters=0 replies=0 marriages=0 deaths=0 news=0 ms=12");
}

}  // namespace
}  // namespace qiv
