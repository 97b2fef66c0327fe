/*
 * Tests loading and saving of the settings file, which lives at
 * XDG_CONFIG_HOME/Varnom/Quorvel.conf in QSettings' INI format. A global gtest environment points
 * XDG_CONFIG_HOME at a fresh temporary folder before any test runs. The fixture deletes the Varnom
 * folder before each test, so every test starts without a settings file. Several tests write the
 * same text to a per-case file for QSettings and to the settings file for LoadSettings, then
 * require both readers to agree on it.
 */
#include "document/Settings.h"
#include "image/HexFile.h"

#include <QSettings>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
// The settings store finds its folder once per process: point it at a fresh
// temporary folder before any test touches it.
class CTempConfigHome : public ::testing::Environment {
public:
    // Environment SetUp runs once, before the first test, so the folder is in place before the
    // settings store first looks up its location.
    void SetUp() override {
        char szTemplate[] = "/tmp/quorvel-settings-XXXXXX";
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_dir = szTemplate;
        setenv("XDG_CONFIG_HOME", szTemplate, 1);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};
// gtest takes ownership of the environment. This pointer is kept so the tests can build paths
// inside its folder.
CTempConfigHome* const g_pConfigHome =
    static_cast<CTempConfigHome*>(::testing::AddGlobalTestEnvironment(new CTempConfigHome));

// st is zero-initialized, so a failed stat yields mode 0.
unsigned ModeOf(const fs::path& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

class Settings : public ::testing::Test {
protected:
    // Removing Varnom also removes the settings file, which the first-run test requires.
    void SetUp() override { fs::remove_all(g_pConfigHome->m_dir / "Varnom"); }
    static void WriteFile(const std::string& strText) {
        fs::create_directories(SettingsFilePath().parent_path());
        std::ofstream(SettingsFilePath()) << strText;
    }
    static std::string ReadFile() {
        std::ostringstream text;
        text << std::ifstream(SettingsFilePath()).rdbuf();
        return text.str();
    }
};
} // namespace

// Loading without a file must return every default and must not create the file.
TEST_F(Settings, FirstRunGivesTheDefaultsAndCreatesNothing) {
    EXPECT_EQ(SettingsFilePath(), g_pConfigHome->m_dir / "Varnom" / "Quorvel.conf");
    const _SETTINGS s = LoadSettings();
    EXPECT_EQ(s.m_Port, L"");
    EXPECT_EQ(s.m_PostReset, 0);
    EXPECT_EQ(s.m_Version, 1);
    EXPECT_EQ(s.m_ResetAddr, L"1D010000");
    EXPECT_EQ(s.m_StartFlash, L"1D010000");
    EXPECT_EQ(s.m_Proxy, L"");
    EXPECT_EQ(s.m_ProxyType, 2);
    EXPECT_EQ(s.m_BoardUser, L"kelvar");
    EXPECT_EQ(s.m_BoardPassword, L"kelvar");
    EXPECT_EQ(s.m_ResetWait, 6000);
    EXPECT_EQ(s.m_HttpResetWait, 4000);
    EXPECT_EQ(s.m_BootServerWait, 2000);
    EXPECT_FALSE(fs::exists(SettingsFilePath()));
}

TEST_F(Settings, SaveRoundTripsAndKeepsTheFilePrivate) {
    _SETTINGS s;
    // A value with colons and a trailing colon must come back unchanged.
    s.m_Port = L"board.local:4000:";
    s.m_PostReset = 1;
    s.m_Version = 3;
    s.m_ResetAddr = L"9D000000";
    s.m_StartFlash = L"1D004000";
    s.m_Proxy = L"proxy,one:1080"; // a comma must not turn the text into a list
    s.m_ProxyType = 1;
    s.m_BoardPassword = L"not saved";
    ASSERT_TRUE(SaveSettings(s));
    // The file must be 0600 and its folder 0700 after a save.
    EXPECT_EQ(ModeOf(SettingsFilePath()), 0600u);
    EXPECT_EQ(ModeOf(SettingsFilePath().parent_path()), 0700u);

    const _SETTINGS r = LoadSettings();
    EXPECT_EQ(r.m_Port, s.m_Port);
    EXPECT_EQ(r.m_PostReset, 1);
    EXPECT_EQ(r.m_Version, 3);
    EXPECT_EQ(r.m_ResetAddr, s.m_ResetAddr);
    EXPECT_EQ(r.m_StartFlash, s.m_StartFlash);
    EXPECT_EQ(r.m_Proxy, s.m_Proxy);
    EXPECT_EQ(r.m_ProxyType, 1);
    EXPECT_EQ(r.m_BoardPassword, L"kelvar"); // only the dialog's seven values are written
    EXPECT_EQ(ReadFile().find("BoardPassword"), std::string::npos);

    // A rewrite of a file that others made readable makes it private again,
    // and keeps the keys the dialog does not edit.
    WriteFile(ReadFile() + "BoardUser=admin\nResetWait=250\n");
    // The file is made readable by others on purpose, to show that the next save sets it back to
    // 0600.
    fs::permissions(SettingsFilePath(), fs::perms(0644));
    s.m_Version = 2;
    ASSERT_TRUE(SaveSettings(s));
    EXPECT_EQ(ModeOf(SettingsFilePath()), 0600u);
    const _SETTINGS k = LoadSettings();
    EXPECT_EQ(k.m_Version, 2);
    EXPECT_EQ(k.m_BoardUser, L"admin");
    EXPECT_EQ(k.m_ResetWait, 250);
}

TEST_F(Settings, BadTextIsTakenAsTyped) {
    WriteFile("[Settings]\nStartFlash=0x1D010000\nResetAddr=1D01 0000\nVersion=two\n"
              "PostReset=\nProxy=a,b\n");
    const _SETTINGS s = LoadSettings();
    EXPECT_EQ(s.m_StartFlash, L"0x1D010000");
    // The 0x prefix makes the whole value 0, and an invalid digit such as G does the same on the
    // next line.
    EXPECT_EQ(HexToUInt(s.m_StartFlash.c_str()), 0u);
    EXPECT_EQ(HexToUInt(L"1D01G000"), 0u);
    EXPECT_EQ(HexToUInt(s.m_ResetAddr.c_str()), 0x1D01u); // a blank ends the number
    // Version=two and an empty PostReset both fall back to their defaults.
    EXPECT_EQ(s.m_Version, 1);                            // not a number: the default
    EXPECT_EQ(s.m_PostReset, 0);
    EXPECT_EQ(s.m_Proxy, L"a,b");
}

// Other sections of the file (the desktop application's window layout) are
// written by their own store: once the file was made private, it stays so.
TEST_F(Settings, OtherWritersKeepTheFilePrivate) {
    // The file is created with mode 0600 before QSettings writes to it.
    ASSERT_TRUE(MakeSettingsFilePrivate());
    EXPECT_EQ(ModeOf(SettingsFilePath()), 0600u);
    {
        // The QSettings object is destroyed at the end of this block, which writes it to the file
        // before it is read back.
        QSettings store(QString::fromStdString(SettingsFilePath().native()), QSettings::IniFormat);
        store.setValue("Workspace/ApplicationLook", 3);
    }
    EXPECT_NE(ReadFile().find("ApplicationLook=3"), std::string::npos);
    EXPECT_EQ(ModeOf(SettingsFilePath()), 0600u);
    // A key in another group leaves Version at its default.
    EXPECT_EQ(LoadSettings().m_Version, 1);
}

namespace {
// Every case gets a file of its own: QSettings caches what it read per file.
fs::path CaseFile() {
    // The counter gives case-1.conf, case-2.conf and so on, so no case reuses a file QSettings has
    // already read.
    static int s_nCase = 0;
    return g_pConfigHome->m_dir / ("case-" + std::to_string(++s_nCase) + ".conf");
}

QSettings OpenCase(const fs::path& path) {
    return QSettings(QString::fromStdString(path.native()), QSettings::IniFormat);
}

// What QSettings itself reads for a text key: a list joined with ',' as the
// settings take it, nothing for a missing or invalid value.
std::wstring QtReads(const fs::path& path, const char* pszKey) {
    const QVariant value = OpenCase(path).value(pszKey);
    if (!value.isValid())
        return L"<none>";
    // QSettings returns a list for an unquoted value with commas, so the list is joined back with
    // ',' before comparing.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(',')).toStdWString();
    return value.toString().toStdWString();
}
} // namespace

// Texts that QSettings writes with quotes, escapes or as a list read back
// unchanged.
TEST_F(Settings, ReadsWhatQSettingsWrote) {
    // Texts that need quoting or escaping in the INI format, text starting with @, non-ASCII
    // characters, control characters and an embedded NUL.
    const QString texts[] = {"",
                             "plain",
                             "  lead and trail  ",
                             "a,b",
                             "a, b ,c",
                             "\"quoted\"",
                             "back\\slash",
                             "end\\",
                             "tab\there",
                             "new\nline\r",
                             "semi;colon",
                             "x=y",
                             "@home",
                             "@@twice",
                             "@Invalid()",
                             "Grüße 日本",
                             "\x01\x7f",
                             QString(QChar(0)) + "0",
                             "[Settings]",
                             "\\x41 \\101"};
    for (const QString& text : texts) {
        const fs::path path = CaseFile();
        {
            QSettings store = OpenCase(path);
            store.setValue("Settings/Port", text);
            // Written as a list, this must load as "one" + "," + " two " + "," + "th,ree" = "one,
            // two ,th,ree".
            store.setValue("Settings/Proxy", QStringList{"one", " two ", "th,ree"});
            store.setValue("Settings/ResetWait", 123);
            store.setValue("Other/Version", 3);
        }
        fs::create_directories(SettingsFilePath().parent_path());
        // LoadSettings reads only the settings path, so the file QSettings wrote is copied there.
        fs::copy_file(path, SettingsFilePath(), fs::copy_options::overwrite_existing);
        const _SETTINGS s = LoadSettings();
        EXPECT_EQ(s.m_Port, text.toStdWString()) << text.toStdString();
        EXPECT_EQ(s.m_Proxy, L"one, two ,th,ree");
        EXPECT_EQ(s.m_ResetWait, 123);
        EXPECT_EQ(s.m_Version, 1); // another group's key
    }
}

// Hand-written files: the reader takes every line as QSettings does.
TEST_F(Settings, ReadsFilesAsQSettingsDoes) {
    // Each line is a case where INI reading is easy to get wrong: quotes, escapes, comments,
    // continuation lines, @ values, repeated keys, spacing around keys and UTF-8 text.
    const char* const lines[] = {
        "Port=  a b  ",
        "Port=\"  a \"  ",
        "Port=\" a\" b , \"c \" ",
        "Port=a\\x41B\\x4g",
        "Port=\\101\\0\\08",
        "Port=a ; comment",
        "Port=\"a;b\"",
        "Port=a\\\n  b",
        "Port=a\\\r\n  b",
        "Port=x,@@y,z",
        "Port=x,@Invalid()",
        "Port=x,@y",
        "Port=@Invalid()",
        "Port=abc  \\",
        "Port=abc  \\t",
        "Port=\\q\\?\\'",
        "Port=unterminated \"quote, here",
        "  Port  =  spaced key",
        "Port=first\nPort=second",
        ";Port=commented",
        "Port",
        "Port=caf\xC3\xA9",
    };
    for (const char* pszLine : lines) {
        // The second header has a UTF-8 BOM and spaces inside the brackets. Checking Version=3
        // below shows it is still taken as the Settings group.
        for (const char* pszGroup : {"[Settings]", "\xEF\xBB\xBF[ Settings ]"}) {
            const std::string strText = std::string(pszGroup) + "\nVersion=3\n" + pszLine +
                                        "\n[Other]\nProxy=not this one\n";
            const fs::path path = CaseFile();
            std::ofstream(path, std::ios::binary) << strText;
            WriteFile(strText);
            const _SETTINGS s = LoadSettings();
            for (const auto& [pszKey, strRead] :
                 {std::pair{"Settings/Port", s.m_Port}, std::pair{"Settings/Proxy", s.m_Proxy}}) {
                const std::wstring strQt = QtReads(path, pszKey);
                // A value QSettings finds missing or invalid must load as empty text.
                EXPECT_EQ(strRead, strQt == L"<none>" ? L"" : strQt) << strText;
            }
            EXPECT_EQ(s.m_Version, 3) << strText;
        }
    }
}

// 4000 is the default for HttpResetWait. Hex, fractions, trailing letters, commas, empty text and
// 2147483648, which is one past INT_MAX, all give that default. Leading and trailing spaces, a
// quoted value, a sign and leading zeros are accepted.
TEST_F(Settings, NumbersAsQSettingsTakesThem) {
    const struct {
        const char* pszValue;
        int nExpected;
    } cases[] = {
        {"42", 42},           {" 7 ", 7},    {"\" 8\"", 8}, {"+5", 5},     {"-3", -3},
        {"0x10", 4000},       {"1.5", 4000}, {"", 4000},    {"12a", 4000}, {"2147483647", INT_MAX},
        {"2147483648", 4000}, {"1,2", 4000}, {"007", 7}};
    for (const auto& c : cases) {
        WriteFile(std::string("[Settings]\nHttpResetWait=") + c.pszValue + "\n");
        EXPECT_EQ(LoadSettings().m_HttpResetWait, c.nExpected) << c.pszValue;
    }
}

TEST_F(Settings, FilePathFollowsTheConfigFolder) {
    const char* pszSaved = std::getenv("XDG_CONFIG_HOME");
    // The global environment set XDG_CONFIG_HOME, so pszSaved is not null here.
    const std::string strSaved = pszSaved;
    const char* pszHome = std::getenv("HOME");
    setenv("XDG_CONFIG_HOME", "relative/folder", 1);
    // A relative XDG_CONFIG_HOME is treated like an unset one: the path falls back to
    // HOME/.config.
    EXPECT_EQ(SettingsFilePath(), fs::path(pszHome) / ".config/Varnom/Quorvel.conf");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(SettingsFilePath(), fs::path(pszHome) / ".config/Varnom/Quorvel.conf");
    // The temporary folder is restored so the tests that run after this one still use it.
    setenv("XDG_CONFIG_HOME", strSaved.c_str(), 1);
    EXPECT_EQ(SettingsFilePath(), fs::path(strSaved) / "Varnom/Quorvel.conf");
}
