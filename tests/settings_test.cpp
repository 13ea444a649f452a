/*
 * Tests the settings layer. It covers number formatting, an ini reader and writer working on raw
 * Shift-JIS bytes, and loading and saving the seven field texts with two check boxes. It also
 * covers the scale-and-shift and preview sections and how the settings path is chosen. Expected
 * stored forms come from data files under HELMERT_TEST_DATA. Many tests save and then load, so one
 * round trip checks both directions. ScratchFolder and EnvironmentGuard undo their changes when
 * they go out of scope. RunInChild and RunUnprivileged fork, so that file-size limits and a
 * dropped user never reach the test process itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iterator>
#include <optional>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/error.h"
#include "ini_file.h"
#include "numbers/number_syntax.h"
#include "settings_file.h"
#include "test_files.h"
#include "value_format.h"

namespace helmert {

// Compares all nine members, check boxes included, so one EXPECT_EQ on a whole FieldTexts covers
// everything. It sits in namespace helmert so argument-dependent lookup finds it.
bool operator==(const FieldTexts& a, const FieldTexts& b) {
    return a.inName == b.inName && a.outName == b.outName && a.eX == b.eX && a.eY == b.eY && a.eDo == b.eDo &&
           a.eFun == b.eFun && a.eByo == b.eByo && a.exactShapes == b.exactShapes && a.fitBounds == b.fitBounds;
}

// GoogleTest finds this PrintTo by argument-dependent lookup and uses it in failure messages in
// place of a raw byte dump.
void PrintTo(const FieldTexts& f, std::ostream* os) {
    *os << "{inName '" << f.inName << "', outName '" << f.outName << "', eX '" << f.eX << "', eY '" << f.eY
        << "', eDo '" << f.eDo << "', eFun '" << f.eFun << "', eByo '" << f.eByo << "', exactShapes "
        << f.exactShapes << ", fitBounds " << f.fitBounds << "}";
}

namespace {

namespace fs = std::filesystem;

std::string DataFile(const std::string& name) { return std::string(HELMERT_TEST_DATA) + "/" + name; }



// Replaces only the first occurrence. When the text is missing, it records a non-fatal failure and
// returns the text unchanged, so a changed data file cannot silently turn a case into a test of
// the unmodified file.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A fresh folder that anyone may enter (so that a test can look at it as an
// unprivileged user), removed with its contents at the end.
class ScratchFolder {
public:
    // mkdtemp fills in the XXXXXX and creates the folder with owner-only access. The chmod to 0755
    // lets a child running as another user walk into it.
    ScratchFolder() {
        std::string pattern = ::testing::TempDir() + "helmert_settings_XXXXXX";
        m_path = mkdtemp(pattern.data());
        chmod(m_path.c_str(), 0755);
    }
    // Tests make folders read-only (0555). Owner permissions are added back on every folder first,
    // or remove_all could not delete their entries. Errors go into the error_code, so the
    // destructor never throws.
    ~ScratchFolder() {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(m_path, error)) {
            if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
        fs::remove_all(m_path, error);
    }
    // Joins by plain string concatenation, so expected messages compare as text with exactly the
    // path the code was handed.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    std::string Path() const { return m_path; }

    // Sorted file names, so a comparison does not depend on directory order; the tests use it to
    // check that a save left no extra file behind.
    std::vector<std::string> Names(const std::string& folder = "") const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_path + "/" + folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string m_path;
};

// Sets or clears an environment variable for the lifetime of the guard.
class EnvironmentGuard {
public:
    // The previous value is saved before any change; a null value means the variable is unset for
    // the guard's lifetime.
    EnvironmentGuard(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // Restores the saved value, or unsets the variable if it had none.
    ~EnvironmentGuard() {
        if (m_old) {
            setenv(m_name.c_str(), m_old->c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Returned by the unprivileged child when it cannot switch user; tests compare against it to skip
// rather than fail.
const char kCannotDrop[] = "cannot drop root privileges";

// Runs `body` in a child process and returns the text it returns ("" when
// all is well), so that the child may change its limits or its user freely.
std::string RunInChild(const std::function<std::string()>& body) {
    int channel[2];
    if (pipe(channel) != 0) return "pipe failed";
    const pid_t child = fork();
    // In the child, _exit skips atexit handlers and static destructors, so the child's copy of the
    // GoogleTest state is not torn down or reported a second time.
    if (child == 0) {
        close(channel[0]);
        std::string result;
        try {
            result = body();
        } catch (const std::exception& e) {
            result = std::string("unexpected exception: ") + e.what();
        }
        ssize_t written = write(channel[1], result.data(), result.size());
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    // The parent must close its write end, or the read loop would never see end of file while the
    // child's copy is closed.
    close(channel[1]);
    std::string result;
    char buffer[256];
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0) result.append(buffer, got);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A crash or short write appends a marker, so the result can then never equal "" and the
    // caller's check fails.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " (child did not end normally)";
    return result;
}

// Runs `check` in a child that file permissions apply to: a root process (as
// in CI, where read-only files and folders are still writable) first becomes
// the user nobody.
std::string RunUnprivileged(const std::function<std::string()>& check) {
    return RunInChild([&]() -> std::string {
        // Supplementary groups are cleared and the group set before the user, because once setuid
        // gives up root the group can no longer be changed.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            return kCannotDrop;
        }
        return check();
    });
}

// The failure message of `action`, or "" when it does not throw.
std::string MessageOf(const std::function<void()>& action) {
    // Only Error is caught; any other exception propagates and fails the test.
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// The fields whose stored form is tests/data/settings_sjis.ini.
const FieldTexts kStoredFields = {"/home/surveyor/地図/表町", "/home/surveyor/地図/表町_rot", "-1234.5", "6.02E23", "30",
                                  "7", "12.50000"};

// Placeholders that differ from every stored value, so a test can see which fields a load left
// untouched. The check boxes keep their default values.
const FieldTexts kInitialTexts = {"inName", "Edit1", "eX", "eY", "eDo", "eFun", "eByo"};

TEST(ValueFormat, GeneralFormatRoundsTo15DigitsAndUsesExponentOutsidePlainRange) {
    const struct {
        double value;
        char separator;
        const char* expected;
    } cases[] = {
        {0.0, '.', "0"},
        {-0.0, '.', "0"},
        {1000, '.', "1000"},
        {12.5, '.', "12.5"},
        {12.5, ',', "12,5"},
        {-1234.5, '.', "-1234.5"},
        {0.1 + 0.2, '.', "0.3"},
        {1.0 / 3, '.', "0.333333333333333"},
        {2.0 / 3, '.', "0.666666666666667"},
        {0.0001, '.', "0.0001"},
        {0.00012345, '.', "0.00012345"},
        {0.000099999999999999999, '.', "0.0001"},
        {0.00001, '.', "1E-5"},
        {-0.000012345, ',', "-1,2345E-5"},
        {123456789012345, '.', "123456789012345"},
        {999999999999999.9, '.', "1E15"},
        {1e15, '.', "1E15"},
        {-2.5e15, '.', "-2.5E15"},
        {1.5e20, '.', "1.5E20"},
        {1.5e20, ',', "1,5E20"},
        {6.02e23, '.', "6.02E23"},
        {1e-300, '.', "1E-300"},
        {1.7976931348623157e308, '.', "1.79769313486232E308"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatGeneral(c.value, c.separator), c.expected) << c.value << " with '" << c.separator << "'";
    }
}

// Five decimals, padded on the left to eight characters, and never cut: 123.456789 takes nine.
// 59.999996 rounds to 60.00000 with no carry into minutes.
TEST(ValueFormat, SecondsShowWithFiveDecimalsRightAlignedInEight) {
    const struct {
        double value;
        char separator;
        const char* expected;
    } cases[] = {
        {0, '.', " 0.00000"},
        {0, ',', " 0,00000"},
        {12.5, '.', "12.50000"},
        {-1.5, '.', "-1.50000"},
        {0.000004, '.', " 0.00000"},
        {59.999996, '.', "60.00000"},
        {123.456789, '.', "123.45679"},
        {1e10, ',', "10000000000,00000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatSeconds(c.value, c.separator), c.expected) << c.value << " with '" << c.separator << "'";
    }
}

// Section and key names match after trimming blanks and ignoring ASCII case. The first matching
// key in a section wins, but a later section with the same name is still searched. One pair of
// quotes is dropped only when the trimmed value starts and ends with one. Comment lines, lines
// without '=', and keys before any section never match. CR, LF and CRLF all end lines. Case
// folding and the closing bracket apply to single bytes only, never to the trail byte of a
// two-byte character.
TEST(IniFile, ReadMatchesNamesWithoutCaseOrBlanksAndDropsOnePairOfQuotes) {
    const struct {
        const char* bytes;
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    } cases[] = {
        {"[Sec]\r\nKey=v\r\n", "sec", "KEY", "v"},
        {"[ Sec ]\n\t Key \t= v \t\n", "Sec", "Key", "v"},
        {"[Sec]\nKey=\"  quoted  \"\n", "Sec", "Key", "  quoted  "},
        {"[Sec]\nKey= \"a\"b\" \n", "Sec", "Key", "a\"b"},
        {"[Sec]\nKey=\"open\n", "Sec", "Key", "\"open"},
        {"[Sec]\nKey=\"\"\n", "Sec", "Key", ""},
        {"[Sec]\nKey=\n", "Sec", "Key", ""},
        {"[Sec]\nKey=a=b\n", "Sec", "Key", "a=b"},
        {"[Sec]\r\nKey=v", "Sec", "Key", "v"},
        {"[Sec]\rKey=v\r", "Sec", "Key", "v"},
        {"[Sec]\nKey=first\nkey=second\n", "Sec", "Key", "first"},
        {"[Sec]\nA=1\n[Other]\nKey=no\n[SEC]\nKey=late\n", "Sec", "Key", "late"},
        {"[Other]\nKey=v\n", "Sec", "Key", std::nullopt},
        {"Key=v\n[Sec]\n", "Sec", "Key", std::nullopt},
        {"[Sec]\n;Key=v\n", "Sec", "Key", std::nullopt},
        {"[Sec]\nKey\n", "Sec", "Key", std::nullopt},
        {"[Sec]\n[Broken\nKey=v\n", "Sec", "Key", "v"},
        {"[Sec] ; note\nKey=v\n", "Sec", "Key", "v"},
        {"", "Sec", "Key", std::nullopt},
        // Shift-JIS names: a trail byte that looks like a-z or ']' is no letter
        // and no bracket.
        {"[\x83\x61]\nK=v\n", "\x83\x61", "k", "v"},
        {"[\x83\x61]\nK=v\n", "\x83\x41", "k", std::nullopt},
        {"[\x81\x5D]\n\x82\x77=v\n", "\x81\x5D", "\x82\x77", "v"},
        {"[S]\n\x82\x77=v\n", "S", "\x82\x57", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IniFile(c.bytes).Read(c.section, c.key), c.expected)
            << ::testing::PrintToString(std::string(c.bytes)) << " [" << c.section << "] " << c.key;
    }
}

// Values over 2047 bytes are cut to 2047, and a two-byte character that would straddle the cut is
// dropped whole. 2046 'a' plus one pair (2048 bytes) keeps 2046 bytes. "a" plus 1024 pairs of 0x95
// 0x95 keeps 1 + 1023·2 = 2047, and 1024 pairs alone keep 2046. Lead and trail bytes are told
// apart by scanning from the start of the value.
TEST(IniFile, ReadCutsLongValuesWithoutSplittingACharacter) {
    const auto repeat = [](const std::string& text, size_t times) {
        std::string result;
        for (size_t i = 0; i < times; ++i) result += text;
        return result;
    };
    const std::string hyo = "\x95\x5C";    // 表, whose trail byte is a backslash
    const std::string wide = "\x95\x95";   // a trail byte that could also lead
    const struct {
        std::string value;
        std::string expected;
    } cases[] = {
        {std::string(2047, 'a'), std::string(2047, 'a')},
        {std::string(3000, 'a'), std::string(2047, 'a')},
        {std::string(2045, 'a') + hyo + "b", std::string(2045, 'a') + hyo},
        {std::string(2046, 'a') + hyo, std::string(2046, 'a')},
        {"a" + repeat(wide, 1024), "a" + repeat(wide, 1023)},
        {repeat(wide, 1024), repeat(wide, 1023)},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> read = IniFile("[S]\r\nK=" + c.value + "\r\n").Read("S", "K");
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->size(), c.expected.size()) << "from " << c.value.size() << " bytes";
        EXPECT_EQ(*read, c.expected);
    }
}

// The value after an existing key is replaced in place, keeping that line's spacing before the
// value and its line ending but dropping trailing blanks. Only the first of duplicate keys
// changes. A new key goes after the last key line of the first matching section, before comments
// and blank lines. A missing section is appended, with CRLF added to an unterminated last line.
// Values that would lose blanks or a quote pair on reading are quoted: "q" in quotes is stored
// with a second pair of quotes, while a lone quote is stored bare.
TEST(IniFile, WriteChangesOnlyItsLineAndReadsBackTheSameValue) {
    const struct {
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    } cases[] = {
        {"", "Sec", "Key", "v", "[Sec]\r\nKey=v\r\n"},
        {"[Sec]\nKey=old\n", "sec", "KEY", "new", "[Sec]\nKey=new\n"},
        {"; c\r\n[Sec]\r\n Key = old  \r\nB=2\n", "Sec", "Key", "new", "; c\r\n[Sec]\r\n Key = new\r\nB=2\n"},
        {"[Sec]\r\nKey=old", "Sec", "Key", "", "[Sec]\r\nKey="},
        {"[Sec]\nKey=1\nKey=2\n", "Sec", "Key", "3", "[Sec]\nKey=3\nKey=2\n"},
        {"[Sec]\r\nA=1\r\n; c\r\n\r\n[Next]\r\nB=2\r\n", "Sec", "Key", "v",
         "[Sec]\r\nA=1\r\nKey=v\r\n; c\r\n\r\n[Next]\r\nB=2\r\n"},
        {"[Sec]\nA=1\n[Other]\n[Sec]\nB=2\n", "Sec", "Key", "v", "[Sec]\nA=1\nKey=v\r\n[Other]\n[Sec]\nB=2\n"},
        {"[Sec]\n[Next]\n", "Sec", "Key", "v", "[Sec]\nKey=v\r\n[Next]\n"},
        {"[Sec]\r\nA=1", "Sec", "Key", "v", "[Sec]\r\nA=1\r\nKey=v\r\n"},
        {"[Sec]", "Sec", "Key", "v", "[Sec]\r\nKey=v\r\n"},
        {"[Other]\nA=1", "Sec", "Key", "v", "[Other]\nA=1\r\n[Sec]\r\nKey=v\r\n"},
        {"[Other]\n\n", "Sec", "Key", "v", "[Other]\n\n[Sec]\r\nKey=v\r\n"},
        {"Key=outside\n", "Sec", "Key", "v", "Key=outside\n[Sec]\r\nKey=v\r\n"},
        {"", "Sec", "Key", " lead", "[Sec]\r\nKey=\" lead\"\r\n"},
        {"", "Sec", "Key", "trail\t", "[Sec]\r\nKey=\"trail\t\"\r\n"},
        {"", "Sec", "Key", "\"q\"", "[Sec]\r\nKey=\"\"q\"\"\r\n"},
        {"", "Sec", "Key", "\"", "[Sec]\r\nKey=\"\r\n"},
        {"", "Sec", "Key", "; x = y", "[Sec]\r\nKey=; x = y\r\n"},
    };
    for (const auto& c : cases) {
        IniFile file(c.before);
        file.Write(c.section, c.key, c.value);
        EXPECT_EQ(file.Bytes(), c.after) << ::testing::PrintToString(std::string(c.before)) << " [" << c.section
                                         << "] " << c.key << "=" << c.value;
        EXPECT_EQ(file.Read(c.section, c.key), c.value) << ::testing::PrintToString(std::string(c.after));
    }
}

// A missing file throws nothing: names become empty, numbers "0", and the seconds take the seconds
// form with the given separator. A path that is a folder is treated the same way.
TEST(LoadSettings, MissingFileGivesEmptyNamesAndZeros) {
    ScratchFolder folder;
    FieldTexts fields = kInitialTexts;
    LoadSettings(folder / "helmert.ini", fields, '.');
    EXPECT_EQ(fields, (FieldTexts{"", "", "0", "0", "0", "0", " 0.00000"}));
    LoadSettings(folder / "helmert.ini", fields, ',');
    EXPECT_EQ(fields.eByo, " 0,00000");

    fields = kInitialTexts;
    LoadSettings(folder.Path(), fields, '.');  // a folder cannot be read as a file
    EXPECT_EQ(fields, (FieldTexts{"", "", "0", "0", "0", "0", " 0.00000"}));
}

TEST(LoadSettings, ReadsShiftJisNamesAndNormalisesNumbers) {
    FieldTexts fields = kInitialTexts;
    LoadSettings(DataFile("settings_sjis.ini"), fields, '.');
    EXPECT_EQ(fields, kStoredFields);
}

TEST(LoadSettings, HandEditedFileFallsBackWithoutMessage) {
    // Blanks around names and values, quotes, bytes that are not CP932, a
    // comma written under another locale, an empty and a missing key, a
    // hexadecimal degrees value, text for seconds.
    FieldTexts fields = kInitialTexts;
    // The expected texts show a trailing blank kept in the input name and unreadable bytes turned
    // into U+FFFD. Numbers that cannot be read fall back to their zero forms without throwing.
    LoadSettings(DataFile("settings_sjis_quirks.ini"), fields, '.');
    EXPECT_EQ(fields, (FieldTexts{"/home/surveyor/地図/表町 ", "/data/\uFFFD bad\uFFFD", "12.5", "0", "30", "0", " 0.00000"}));
}

// Each case swaps one stored text in a copy of the data file, and the member pointer picks the
// field to check. A comma or a full stop is taken as the separator whatever the locale, but a text
// using both gives 0. Integer fields take hexadecimal ("0x1E" is 30, "$FFFFFFFF" is −1) and give 0
// for "1.0" or 2147483648.
TEST(LoadSettings, StoredValuesReadByTheNumberSyntax) {
    ScratchFolder folder;
    const std::string original = ReadFile(DataFile("settings_sjis.ini"));
    const struct {
        const char* storedNow;  // in settings_sjis.ini
        const char* stored;
        char separator;
        std::string FieldTexts::*field;
        const char* expected;
    } cases[] = {
        {"=-1234.5", "= 1e-5 ", '.', &FieldTexts::eX, "1E-5"},
        {"=-1234.5", "=1.", '.', &FieldTexts::eX, "1"},
        {"=-1234.5", "=.", '.', &FieldTexts::eX, "0"},
        {"=-1234.5", "=1E", '.', &FieldTexts::eX, "1"},
        {"=-1234.5", "=1.5E5000", '.', &FieldTexts::eX, "0"},
        {"=-1234.5", "=1E-400", '.', &FieldTexts::eX, "0"},
        {"=-1234.5", "=-1234,5", ',', &FieldTexts::eX, "-1234,5"},
        // Written under a locale with the other separator.
        {"=-1234.5", "=-1234.5", ',', &FieldTexts::eX, "-1234,5"},
        {"=-1234.5", "=1000,25", '.', &FieldTexts::eX, "1000.25"},
        {"=12.5", "=12,5", '.', &FieldTexts::eByo, "12.50000"},
        {"=-1234.5", "=1,5E3", '.', &FieldTexts::eX, "1500"},
        {"=-1234.5", "=1.000,5", '.', &FieldTexts::eX, "0"},
        {"=-1234.5", "=1,000.5", ',', &FieldTexts::eX, "0"},
        {"=-1234.5", "=\"1000\"", '.', &FieldTexts::eX, "1000"},
        {"=30", "=0x1E", '.', &FieldTexts::eDo, "30"},
        {"=30", "=$FFFFFFFF", '.', &FieldTexts::eDo, "-1"},
        {"=30", "=-2147483648", '.', &FieldTexts::eDo, "-2147483648"},
        {"=30", "=2147483648", '.', &FieldTexts::eDo, "0"},
        {"=30", "=1.0", '.', &FieldTexts::eDo, "0"},
        {"=7", "=", '.', &FieldTexts::eFun, "0"},
        {"=12.5", "=abc", '.', &FieldTexts::eByo, " 0.00000"},
        {"=12.5", "=59.999999", '.', &FieldTexts::eByo, "60.00000"},
        {"=12.5", "=12,5", ',', &FieldTexts::eByo, "12,50000"},
    };
    for (const auto& c : cases) {
        const std::string path = folder / "helmert.ini";
        WriteFile(path, Replaced(original, c.storedNow, c.stored));
        FieldTexts fields = kInitialTexts;
        LoadSettings(path, fields, c.separator);
        EXPECT_EQ(fields.*c.field, c.expected) << "stored '" << c.stored << "' with '" << c.separator << "'";
    }
}

TEST(LoadSettings, FloatBeyondDoubleRangeStopsWithLaterFieldsUntouched) {
    ScratchFolder folder;
    const std::string path = folder / "helmert.ini";
    const std::string original = ReadFile(DataFile("settings_sjis.ini"));

    // Fields are read in file order and an overflowing float throws at once. Here eX overflows, so
    // the two names are already loaded and every number keeps its placeholder.
    WriteFile(path, Replaced(original, "=-1234.5", "=1E400"));
    FieldTexts fields = kInitialTexts;
    EXPECT_EQ(MessageOf([&] { LoadSettings(path, fields, '.'); }), kFloatOverflowMessage);
    EXPECT_EQ(fields, (FieldTexts{kStoredFields.inName, kStoredFields.outName, "eX", "eY", "eDo", "eFun", "eByo"}));

    // This time the seconds overflow, so every earlier field is loaded and only eByo keeps its
    // placeholder.
    WriteFile(path, Replaced(original, "=12.5", "=-2E308"));
    fields = kInitialTexts;
    EXPECT_EQ(MessageOf([&] { LoadSettings(path, fields, '.'); }), kFloatOverflowMessage);
    FieldTexts expected = kStoredFields;
    expected.eByo = "eByo";
    EXPECT_EQ(fields, expected);
}

// Files that are not to be read are refused without waiting and without
// touching a field; a batch run must not go on with the initial texts.
TEST(LoadSettings, OddFilesAreRefusedWithTheirName) {
    ScratchFolder folder;
    const std::string settings = ReadFile(DataFile("settings_sjis.ini"));
    ASSERT_EQ(mkfifo((folder / "pipe.ini").c_str(), 0600), 0);
    // The keys after a megabyte of blank lines: too large, and one byte less
    // is read in full.
    const std::string blankLines(IniFile::kMaxFileBytes - settings.size(), '\n');
    WriteFile(folder / "large.ini", blankLines + settings + "\n");
    WriteFile(folder / "largest.ini", blankLines + settings);
    // A sticky folder everybody may write, as /tmp.
    fs::create_directory(folder / "shared");
    // Mode 01777 sets the sticky bit on a folder that everyone may write.
    chmod((folder / "shared").c_str(), 01777);
    WriteFile(folder / "real.ini", settings);
    fs::create_symlink(folder / "real.ini", folder / "shared/own.ini");
    fs::create_symlink(folder / "real.ini", folder / "shared/other.ini");
    // Only root can give a link to another owner. Without root, other.ini belongs to the test user
    // and is read like own.ini, hence the conditional expectation.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(lchown((folder / "shared/other.ini").c_str(), 65534, 65534), 0);
    }

    const struct {
        std::string path;
        std::string expected;  // the message, or "" when the file is read
    } cases[] = {
        {folder / "pipe.ini", folder / "pipe.ini は通常のファイルではないため読み込みません"},
        {"/dev/zero", "/dev/zero は通常のファイルではないため読み込みません"},
        {folder / "large.ini", folder / "large.ini は 1 MiB を超えるため設定ファイルとして読み込みません"},
        {folder / "largest.ini", ""},
        {folder / "shared/own.ini", ""},
        {folder / "shared/other.ini",
         root ? folder / "shared/other.ini は他のユーザーのシンボリックリンクのため読み込みません" : ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FieldTexts fields = kInitialTexts;
        std::string message;
        try {
            LoadSettings(c.path, fields, '.');
        } catch (const RefusedSettingsFile& refused) {
            message = refused.what();
        }
        EXPECT_EQ(message, c.expected);
        // A refused file leaves every field at its placeholder; one that is read yields exactly
        // the stored fields.
        EXPECT_EQ(fields, c.expected.empty() ? kStoredFields : kInitialTexts);
        // Saving there is refused as well, leaving the file as it was.
        if (!c.expected.empty()) {
            EXPECT_EQ(MessageOf([&] { SaveSettings(c.path, kStoredFields, '.'); }), c.expected);
        }
    }
    // real.ini is unchanged, so the refused saves wrote nothing through either link.
    EXPECT_EQ(ReadFile(folder / "real.ini"), settings);
}

TEST(SaveSettings, NewFileHoldsTheShiftJisLayoutAndResavingChangesNoByte) {
    ScratchFolder folder;
    const std::string path = folder / "helmert.ini";
    const std::string expected = ReadFile(DataFile("settings_sjis.ini"));

    // The first save creates the file; saving the same fields again must reproduce it byte for
    // byte, and no other file may remain in the folder.
    SaveSettings(path, kStoredFields, '.');
    EXPECT_EQ(ReadFile(path), expected);
    SaveSettings(path, kStoredFields, '.');
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"helmert.ini"});
}

TEST(SaveSettings, UnrelatedSectionsCommentsAndLineEndsSurvive) {
    ScratchFolder folder;
    const std::string path = folder / "helmert.ini";
    WriteFile(path, ReadFile(DataFile("settings_other_sections.ini")));
    const FieldTexts fields = {"/地図/表町", "/地図/表町_rot", "1000", "12.50", "1", "30", "0.00000"};

    // Sections, comments and line endings that do not belong to the fields must come out as in the
    // saved data file.
    SaveSettings(path, fields, '.');
    EXPECT_EQ(ReadFile(path), ReadFile(DataFile("settings_other_sections_saved.ini")));
}

TEST(Settings, CheckBoxesHaveTheirOwnSectionAndAnAbsentKeyIsOff) {
    // [変換オプション] 図形も回転, Bounds拡張
    const std::string section = "[\x95\xCF\x8A\xB7\x83\x49\x83\x76\x83\x56\x83\x87\x83\x93]\r\n";
    const std::string exact = "\x90\x7D\x8C\x60\x82\xE0\x89\xF1\x93\x5D=";
    const std::string fit = "Bounds\x8A\x67\x92\xA3=";
    struct Case {
        std::string stored;
        bool exactShapes, fitBounds;
    };
    // Only the value 1 turns a box on; "0", "yes", an absent key, an absent section, or the key
    // under another section all read as off.
    const Case cases[] = {
        {"", false, false},
        {section, false, false},
        {section + exact + "1\r\n", true, false},
        {section + fit + "1\r\n", false, true},
        {section + exact + "1\r\n" + fit + "1\r\n", true, true},
        {section + exact + "0\r\n" + fit + "yes\r\n", false, false},
        {"[Other]\r\n" + exact + "1\r\n", false, false},
    };
    ScratchFolder folder;
    const std::string path = folder / "helmert.ini";
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.stored));
        WriteFile(path, c.stored);
        FieldTexts fields = kInitialTexts;
        // Both boxes start true, so a case expecting false proves that the load cleared them
        // rather than leaving them alone.
        fields.exactShapes = fields.fitBounds = true;
        LoadSettings(path, fields, '.');
        EXPECT_EQ(fields.exactShapes, c.exactShapes);
        EXPECT_EQ(fields.fitBounds, c.fitBounds);
    }

    // Saved after the seven fields, and read back as they were.
    for (const auto& [exactShapes, fitBounds] : {std::pair{true, false}, std::pair{false, true}}) {
        FieldTexts saved = kStoredFields;
        saved.exactShapes = exactShapes;
        saved.fitBounds = fitBounds;
        SaveSettings(path, saved, '.');
        const std::string bytes = ReadFile(path);
        // The two keys must follow the section header directly, exact-shapes first, each written
        // as 1 or 0.
        EXPECT_NE(bytes.find(section + exact + (exactShapes ? "1" : "0") + "\r\n" + fit + (fitBounds ? "1" : "0")),
                  std::string::npos)
            << bytes;
        FieldTexts loaded = kInitialTexts;
        LoadSettings(path, loaded, '.');
        EXPECT_EQ(loaded, saved);
    }
}

// Saving normalises the numbers. " +12.50 " becomes 12.5, "$1E" 30, "-0" 0, "x10" 16 and " 007" 7.
// Seconds are stored in general form ("12.5", "1E-9") but load back in the padded seconds form, so
// 1e-9 shows as " 0.00000".
TEST(SaveSettings, NumbersAreStoredNormalisedAndShowAgainInTheirForms) {
    ScratchFolder folder;
    const std::string path = folder / "helmert.ini";
    const struct {
        FieldTexts saved;
        char separator;
        const char* storedSeconds;  // the bytes after 秒=
        FieldTexts loaded;
    } cases[] = {
        {{"a", "b", "1000", " +12.50 ", "$1E", "-0", "12.50000"}, '.', "12.5",
         {"a", "b", "1000", "12.5", "30", "0", "12.50000"}},
        {{"a", "b", "1e3", ".5", " 007", "x10", " 0.00000"}, '.', "0",
         {"a", "b", "1000", "0.5", "7", "16", " 0.00000"}},
        {{"a", "b", "1234,5", "-0,00001", "359", "59", "59,99999"}, ',', "59,99999",
         {"a", "b", "1234,5", "-1E-5", "359", "59", "59,99999"}},
        {{"", "", "0.0000000000000001", "1E15", "0", "0", "1e-9"}, '.', "1E-9",
         {"", "", "1E-16", "1E15", "0", "0", " 0.00000"}},
    };
    for (const auto& c : cases) {
        SaveSettings(path, c.saved, c.separator);
        const std::string seconds = "\x95\x62=" + std::string(c.storedSeconds) + "\r\n";  // 秒
        EXPECT_NE(ReadFile(path).find(seconds), std::string::npos) << ::testing::PrintToString(c.saved);
        FieldTexts loaded = kInitialTexts;
        LoadSettings(path, loaded, c.separator);
        EXPECT_EQ(loaded, c.loaded);
    }
}

TEST(SaveSettings, ABadFieldStopsBeforeAnythingIsWritten) {
    ScratchFolder folder;
    const std::string path = folder / "helmert.ini";
    // Each case spoils one field of this otherwise valid set, so the failure can only come from
    // that field.
    const FieldTexts typed = {"/maps/town", "/maps/town_rot", "1000", "2000", "1", "30", "0"};
    const struct {
        std::string FieldTexts::*field;
        const char* text;
        char separator;
        std::string message;
    } cases[] = {
        {&FieldTexts::eY, "12,5", '.', "'12,5' は浮動小数点数ではありません"},
        {&FieldTexts::eX, "1.5", ',', "'1.5' は浮動小数点数ではありません"},
        {&FieldTexts::eX, "", '.', "'' は浮動小数点数ではありません"},
        {&FieldTexts::eByo, "1E400", '.', kFloatOverflowMessage},
        {&FieldTexts::eDo, "", '.', "'' は整数ではありません"},
        {&FieldTexts::eFun, "30 ", '.', "'30 ' は整数ではありません"},
        {&FieldTexts::eDo, "2147483648", '.', "'2147483648' は整数ではありません"},
        {&FieldTexts::eFun, "１", '.', "'１' は整数ではありません"},
        {&FieldTexts::outName, "/maps/caf\u00E9", '.',
         "出力ファイル名 '/maps/caf\u00E9' には設定ファイルに保存できない文字があります"},
        {&FieldTexts::outName, "/maps/a\u301Cb", '.',  // WAVE DASH: CP932 has only the full-width tilde
         "出力ファイル名 '/maps/a\u301Cb' には設定ファイルに保存できない文字があります"},
        {&FieldTexts::outName, "/maps/\u00A5", '.',
         "出力ファイル名 '/maps/\u00A5' には設定ファイルに保存できない文字があります"},
        {&FieldTexts::outName, "/maps/a\n[x]", '.',
         "出力ファイル名 '/maps/a\uFFFD[x]' には設定ファイルに保存できない文字があります"},
    };
    // Every field is checked before the file is opened, so a refused save leaves the file byte for
    // byte. The FieldError carries the member pointer of the failing field. Numbers must use the
    // given separator, integers refuse blanks, full-width digits and values beyond int range, and
    // names refuse characters outside CP932. A line break is shown as U+FFFD in the message.
    for (const auto& c : cases) {
        const std::string original = ReadFile(DataFile("settings_sjis.ini"));
        WriteFile(path, original);
        FieldTexts fields = typed;
        fields.*c.field = c.text;
        try {
            SaveSettings(path, fields, c.separator);
            ADD_FAILURE() << c.text << " was saved";
        } catch (const FieldError& failure) {
            EXPECT_EQ(failure.what(), c.message);
            EXPECT_TRUE(failure.Field() == c.field) << c.text;
        }
        EXPECT_EQ(ReadFile(path), original) << c.text;
    }

    // The first failing field in the order of the file is the one reported.
    FieldTexts fields = typed;
    fields.outName = "/maps/caf\u00E9";
    fields.eDo = "x";
    try {
        SaveSettings(path, fields, '.');
        ADD_FAILURE() << "saved";
    } catch (const FieldError& failure) {
        EXPECT_TRUE(failure.Field() == &FieldTexts::outName);
    }
}

TEST(SaveSettings, UnstorableFirstFieldCreatesNoFile) {
    ScratchFolder folder;
    FieldTexts fields = kStoredFields;
    // The input name is checked before any file is created, so the folder stays empty.
    fields.inName = "/maps/caf\u00E9";
    EXPECT_EQ(MessageOf([&] { SaveSettings(folder / "helmert.ini", fields, '.'); }),
              "入力ファイル名 '/maps/caf\u00E9' には設定ファイルに保存できない文字があります");
    EXPECT_TRUE(folder.Names().empty());
}

TEST(SaveSettings, PlaceThatCannotHoldAFileFailsWithItsFullPath) {
    // A folder that is a regular file, or a settings path that is a folder,
    // cannot be written even by root, so these fail in CI too.
    ScratchFolder folder;
    WriteFile(folder / "plain", "not a folder");
    fs::create_directory(folder / "folder.ini");

    EXPECT_EQ(MessageOf([&] { SaveSettings(folder / "plain/helmert.ini", kStoredFields, '.'); }),
              folder / "plain/helmert.ini に書き込めません");
    EXPECT_EQ(MessageOf([&] { SaveSettings(folder / "folder.ini", kStoredFields, '.'); }),
              folder / "folder.ini に書き込めません");

    // A relative path is named in full.
    const fs::path before = fs::current_path();
    fs::current_path(folder.Path());
    // A relative path with ".." is reported as the absolute, lexically collapsed path.
    const std::string message = MessageOf([&] { SaveSettings("plain/../plain/helmert.ini", kStoredFields, '.'); });
    // The working folder is restored before the checks, so a failing expectation cannot leave
    // later tests in the scratch folder.
    fs::current_path(before);
    EXPECT_EQ(message, folder / "plain/helmert.ini に書き込めません");
    EXPECT_EQ(ReadFile(folder / "plain"), "not a folder");
    // Neither failure left any other file beside the two entries.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"folder.ini", "plain"}));
}

TEST(SaveSettings, ReadOnlyFileOrFolderFailsForAnUnprivilegedUser) {
    // Run as the user nobody when the tests run as root, who could write anyway.
    const struct {
        const char* what;
        mode_t folderMode;
        std::optional<mode_t> fileMode;  // nullopt: no settings file yet
    } cases[] = {
        {"read-only file in a writable folder", 0777, 0444},
        {"file that cannot be read, so its other lines would be lost", 0777, 0222},
        {"writable file in a read-only folder", 0555, 0666},
        {"no file in a read-only folder", 0555, std::nullopt},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        fs::create_directory(folder / "bin");
        const std::string path = folder / "bin/helmert.ini";
        const std::string original = ReadFile(DataFile("settings_sjis.ini"));
        if (c.fileMode) {
            // A 0222 file can be written but not read; the save must fail rather than write a file
            // holding only its own keys.
            WriteFile(path, original);
            chmod(path.c_str(), *c.fileMode);
        }
        chmod((folder / "bin").c_str(), c.folderMode);

        const std::string failure = RunUnprivileged([&]() -> std::string {
            FieldTexts fields = kStoredFields;
            fields.eX = "1";
            const std::string message = MessageOf([&] { SaveSettings(path, fields, '.'); });
            return message == path + " に書き込めません" ? "" : "message: " + message;
        });
        if (failure == kCannotDrop) GTEST_SKIP() << kCannotDrop;
        EXPECT_EQ(failure, "") << c.what;
        // After the child, the parent may not be root, so read permission is restored before
        // comparing the bytes.
        if (c.fileMode) chmod(path.c_str(), 0644);  // so that a non-root owner may read it
        EXPECT_EQ(ReadFile(path), c.fileMode ? original : "") << c.what;
        EXPECT_EQ(folder.Names("bin").size(), c.fileMode ? 1u : 0u) << c.what;
    }
}

TEST(SaveSettings, FailedWriteLeavesTheOldFileWhole) {
    // A file size limit makes the write fail part way, as a full disk would.
    ScratchFolder folder;
    const std::string path = folder / "helmert.ini";
    const std::string original = ReadFile(DataFile("settings_sjis.ini"));
    WriteFile(path, original);

    const std::string failure = RunInChild([&]() -> std::string {
        // SIGXFSZ is ignored so that writing past the 100-byte limit returns an error instead of
        // killing the child. The 500-character name makes the new file larger than the limit.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {100, 100};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
        FieldTexts fields = kStoredFields;
        fields.inName = "/maps/" + std::string(500, 'a');
        const std::string message = MessageOf([&] { SaveSettings(path, fields, '.'); });
        return message == path + " に書き込めません" ? "" : "message: " + message;
    });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(ReadFile(path), original);
    // The old file keeps its bytes and no other file is left in the folder.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"helmert.ini"});
}

TEST(SaveSettings, ReplacingKeepsALinkAndTheFilePermissions) {
    ScratchFolder folder;
    fs::create_directory(folder / "shared");
    const std::string target = folder / "shared/helmert.ini";
    WriteFile(target, ReadFile(DataFile("settings_other_sections.ini")));
    chmod(target.c_str(), 0640);
    // The link is relative. After the save it must still be a link, the target must hold the new
    // bytes with its 0640 mode, and no extra file may appear in the shared folder.
    fs::create_symlink("shared/helmert.ini", folder / "helmert.ini");

    SaveSettings(folder / "helmert.ini", {"/地図/表町", "/地図/表町_rot", "1000", "12.50", "1", "30", "0.00000"}, '.');
    EXPECT_TRUE(fs::is_symlink(folder / "helmert.ini"));
    EXPECT_EQ(ReadFile(target), ReadFile(DataFile("settings_other_sections_saved.ini")));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(folder.Names("shared"), std::vector<std::string>{"helmert.ini"});
}

TEST(SaveSettings, CreatesAMissingConfigurationFolder) {
    ScratchFolder folder;
    const std::string path = folder / "config/helmert/helmert.ini";
    // Both missing parent folders are created before the file is written.
    SaveSettings(path, kStoredFields, '.');
    EXPECT_EQ(ReadFile(path), ReadFile(DataFile("settings_sjis.ini")));
}

TEST(ScaleAndShift, KeptInItsOwnShiftJisSectionBesideTheFields) {
    ScratchFolder folder;
    const std::string path = folder / "helmert.ini";
    EXPECT_FALSE(LoadScaleAndShift(path, '.'));
    // Clearing values in a file that does not exist creates nothing.
    SaveScaleAndShift(path, std::nullopt, '.');  // nothing to clear: no file appears
    EXPECT_EQ(folder.Names(), std::vector<std::string>{});

    SaveSettings(path, kStoredFields, '.');
    const std::string fieldsOnly = ReadFile(path);
    // The section is appended after the fields. The first shift goes under the Y key and the
    // second under the X key, and 2e6 is stored in general form as 2000000.
    SaveScaleAndShift(path, ScaleAndShift{1.000123456789, -1234567.125, 2e6}, '.');
    // [ヘルマート変換] 縮尺, 移動量Ｙ (first number), 移動量Ｘ (second number)
    EXPECT_EQ(ReadFile(path), fieldsOnly +
                                  "[\x83\x77\x83\x8B\x83\x7D\x81\x5B\x83\x67\x95\xCF\x8A\xB7]\r\n"
                                  "\x8F\x6B\x8E\xDA=1.000123456789\r\n"
                                  "\x88\xDA\x93\xAE\x97\xCA\x82\x78=-1234567.125\r\n"
                                  "\x88\xDA\x93\xAE\x97\xCA\x82\x77=2000000\r\n");
    const std::optional<ScaleAndShift> loaded = LoadScaleAndShift(path, '.');
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->scale, 1.000123456789);
    EXPECT_EQ(loaded->shiftP, -1234567.125);
    EXPECT_EQ(loaded->shiftQ, 2e6);
    FieldTexts fields;
    LoadSettings(path, fields, '.');
    EXPECT_EQ(fields, kStoredFields);

    // Cleared: the values are emptied and read as none.
    SaveScaleAndShift(path, std::nullopt, '.');
    // Cleared values are read as no scale-and-shift at all.
    EXPECT_FALSE(LoadScaleAndShift(path, '.'));
    // A stored value written under the other decimal separator still reads.
    const std::string section = "[\x83\x77\x83\x8B\x83\x7D\x81\x5B\x83\x67\x95\xCF\x8A\xB7]\r\n";
    // A scale is present but the X shift is absent, which reads as 0. "2,5" reads under a comma
    // separator.
    WriteFile(path, section + "\x8F\x6B\x8E\xDA=2,5\r\n\x88\xDA\x93\xAE\x97\xCA\x82\x78=-3.5\r\n");
    const std::optional<ScaleAndShift> comma = LoadScaleAndShift(path, ',');
    ASSERT_TRUE(comma);
    EXPECT_EQ(comma->scale, 2.5);
    EXPECT_EQ(comma->shiftP, -3.5);
    EXPECT_EQ(comma->shiftQ, 0);
}

// A stored scale or shift that no fit could give is never dropped or read as
// 0 (a lost shift of kilometres, a map collapsed onto the centre): it stops
// the run with a message naming the key and its value.
TEST(ScaleAndShift, AValueThatCannotBeRightIsRefusedByName) {
    ScratchFolder folder;
    const std::string path = folder / "helmert.ini";
    const std::string section = "[\x83\x77\x83\x8B\x83\x7D\x81\x5B\x83\x67\x95\xCF\x8A\xB7]\r\n";
    const std::string scale = "\x8F\x6B\x8E\xDA=";                   // 縮尺=
    const std::string shiftY = "\x88\xDA\x93\xAE\x97\xCA\x82\x78=";  // 移動量Ｙ=
    const std::string shiftX = "\x88\xDA\x93\xAE\x97\xCA\x82\x77=";  // 移動量Ｘ=
    const struct {
        std::string lines;
        const char* named;
    } cases[] = {
        {scale + "abc\r\n", "] 縮尺=abc"},
        {scale + "0\r\n", "] 縮尺=0"},
        {scale + "-1\r\n", "] 縮尺=-1"},
        {scale + "1e-320\r\n", "] 縮尺=1e-320"},
        {scale + "nan\r\n", "] 縮尺=nan"},
        {scale + "inf\r\n", "] 縮尺=inf"},
        {scale + "1e400\r\n", "] 縮尺=1e400"},
        {scale + "1\r\n" + shiftY + "2.2km\r\n", "] 移動量Ｙ=2.2km"},
        {scale + "1\r\n" + shiftX + "1e300\r\n", "] 移動量Ｘ=1e300"},
        // A shift without its scale is not a fit either.
        {scale + "\r\n" + shiftY + "2200\r\n", "] 縮尺="},
        {shiftX + "2200\r\n", "] 縮尺="},
    };
    // Refused cases include a scale that is not a positive, finite, normal number (0, −1, the
    // subnormal 1e-320, nan, inf, an overflow), a shift that is text or 1e300, and a shift whose
    // scale is empty or absent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        WriteFile(path, section + c.lines);
        try {
            LoadScaleAndShift(path, '.');
            ADD_FAILURE() << "accepted";
        } catch (const Error& error) {
            const std::string message = error.what();
            // The rfind at position 0 is a starts-with test. The message must begin with the path,
            // the section and the offending key=value text, and end with
            // kUnusableStoredValueMessage.
            EXPECT_EQ(message.rfind(path + " [ヘルマート変換" + c.named, 0), 0u) << message;
            EXPECT_TRUE(message.ends_with(kUnusableStoredValueMessage)) << message;
        }
    }
}

TEST(PreviewShown, StoredInItsOwnShiftJisSectionBesideTheFields) {
    ScratchFolder folder;
    const std::string path = folder / "helmert.ini";
    // With no file, the preview is not shown.
    EXPECT_FALSE(LoadPreviewShown(path));
    WriteFile(path, ReadFile(DataFile("settings_other_sections.ini")));
    const std::string before = ReadFile(path);

    SavePreviewShown(path, true);
    // "[プレビュー]" and "表示=1" in Shift-JIS, added at the end; the rest stays.
    const std::string section = "\r\n[\x83\x76\x83\x8C\x83\x72\x83\x85\x81\x5B]\r\n\x95\x5C\x8E\xA6=";
    // The new section is appended after a CRLF, and every byte already there stays as it was.
    EXPECT_EQ(ReadFile(path), before + section + "1\r\n");
    EXPECT_TRUE(LoadPreviewShown(path));
    SavePreviewShown(path, false);
    EXPECT_EQ(ReadFile(path), before + section + "0\r\n");
    EXPECT_FALSE(LoadPreviewShown(path));

    // Saving the fields keeps the choice, and a hand-edited value hides it.
    SaveSettings(path, kStoredFields, '.');
    SavePreviewShown(path, true);
    SaveSettings(path, kStoredFields, '.');
    EXPECT_TRUE(LoadPreviewShown(path));
    WriteFile(path, Replaced(ReadFile(path), "\x95\x5C\x8E\xA6=1", "\x95\x5C\x8E\xA6=yes"));
    // Only the value 1 reads as shown; any other text hides the preview.
    EXPECT_FALSE(LoadPreviewShown(path));
    // A path under a regular file cannot be written, and the message names that path.
    EXPECT_EQ(MessageOf([&] { SavePreviewShown(folder / "helmert.ini/x", true); }),
              folder / "helmert.ini/x に書き込めません");
}

TEST(SettingsFilePath, BesideTheExecutableWhenItsFolderIsWritable) {
    ScratchFolder folder;
    fs::create_directory(folder / "bin");
    // The settings name replaces the executable's extension with .ini, or adds it; a dot in the
    // folder name is left alone.
    EXPECT_EQ(SettingsFilePath(folder / "bin/helmert"), folder / "bin/helmert.ini");
    EXPECT_EQ(SettingsFilePath(folder / "bin/helmert.bin"), folder / "bin/helmert.ini");
    fs::create_directory(folder / "bin.d");
    EXPECT_EQ(SettingsFilePath(folder / "bin.d/helmert"), folder / "bin.d/helmert.ini");
}

TEST(SettingsFilePath, ConfigurationFolderWhenTheExecutablesFolderCannotTakeTheFile) {
    // A folder that does not exist cannot be written, even by root.
    ScratchFolder folder;
    const struct {
        const char* configHome;  // nullptr: unset
        std::string expected;
    } cases[] = {
        {"/etc/xdg-test", "/etc/xdg-test/helmert/helmert.ini"},
        {nullptr, folder / "home/.config/helmert/helmert.ini"},
        {"", folder / "home/.config/helmert/helmert.ini"},
        {"relative/config", folder / "home/.config/helmert/helmert.ini"},
    };
    // HOME is set once for all cases; each case sets XDG_CONFIG_HOME inside the loop, and its
    // guard restores it before the next case.
    const EnvironmentGuard home("HOME", (folder / "home").c_str());
    for (const auto& c : cases) {
        const EnvironmentGuard configHome("XDG_CONFIG_HOME", c.configHome);
        // XDG_CONFIG_HOME is used only when it is an absolute path; unset, empty or relative, it
        // falls back to HOME/.config.
        EXPECT_EQ(SettingsFilePath(folder / "missing/helmert"), c.expected)
            << "XDG_CONFIG_HOME " << (c.configHome ? c.configHome : "unset");
    }
}

// Installed under /usr, the program keeps its settings in the configuration
// folder even when it runs as root, who could write beside it.
TEST(SettingsFilePath, InstalledProgramsKeepTheirSettingsInTheConfigurationFolder) {
    ScratchFolder folder;
    const EnvironmentGuard configHome("XDG_CONFIG_HOME", (folder / "config").c_str());
    for (const char* executable : {"/usr/bin/helmert", "/usr/local/bin/helmert"}) {
        // An executable whose .ini already exists on this machine is skipped, since an existing
        // file beside the executable can win, as the next test shows.
        if (fs::exists(fs::path(executable).replace_extension(".ini"))) continue;
        EXPECT_EQ(SettingsFilePath(executable), folder / "config/helmert/helmert.ini") << executable;
    }
    EXPECT_TRUE(IsInstalledProgramsFolder("/usr/bin"));
    // The prefix must match whole path components, so /usrlocal/bin is not an installed-programs
    // folder.
    EXPECT_FALSE(IsInstalledProgramsFolder("/usrlocal/bin"));
    EXPECT_FALSE(IsInstalledProgramsFolder(folder.Path()));
}

TEST(SettingsFilePath, ExistingFileBesideAReadOnlyExecutableFolderWins) {
    ScratchFolder folder;
    fs::create_directory(folder / "with");
    fs::create_directory(folder / "without");
    WriteFile(folder / "with/helmert.ini", "");
    chmod((folder / "with").c_str(), 0555);
    chmod((folder / "without").c_str(), 0555);
    const EnvironmentGuard configHome("XDG_CONFIG_HOME", (folder / "config").c_str());

    // Run as another user, so that root's ability to write the 0555 folders does not hide the
    // rule. "with" keeps its existing file; "without" falls back to the configuration folder.
    const std::string failure = RunUnprivileged([&]() -> std::string {
        std::string result;
        const std::string with = SettingsFilePath(folder / "with/helmert");
        if (with != folder / "with/helmert.ini") result += "with: " + with + "\n";
        const std::string without = SettingsFilePath(folder / "without/helmert");
        if (without != folder / "config/helmert/helmert.ini") result += "without: " + without + "\n";
        return result;
    });
    if (failure == kCannotDrop) GTEST_SKIP() << kCannotDrop;
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace helmert
