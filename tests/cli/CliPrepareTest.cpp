/*
 * Runs the CLI's info and prepare commands and compares their output with CQuorvelDoc's own load
 * of the same file. CReference loads the file with default settings plus a chosen version. Run
 * starts the CLI with an empty config folder so the defaults apply. The tests cover text and JSON
 * info, prepared HEX output byte for byte against FormatHex of the document's prepared image,
 * options that override stored settings for one run only, and exit codes 1 for file failures and 2
 * for usage errors.
 */
#include "CliRun.h"

#include "document/QuorvelDoc.h"
#include "image/HexFileRead.h"
#include "image/HexWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const std::string kReal = std::string(QUORVEL_TESTDATA) + "/pic32-hex/FUBARINO_MINI_USB.hex";

// Binary mode keeps line endings exactly as written, so outputs compare byte for byte.
std::string Slurp(const std::string& strPath) {
    std::ostringstream text;
    text << std::ifstream(strPath, std::ios::binary).rdbuf();
    return text.str();
}

void Write(const std::string& strPath, const std::string& strText) {
    // Parent folders are created first, so a settings file can go into a fresh config tree.
    fs::create_directories(fs::path(strPath).parent_path());
    std::ofstream(strPath, std::ios::binary) << strText;
}

// The document's own preparation of a file with default settings (plus the
// version given), for comparing the command's output with.
struct CReference {
    explicit CReference(const std::string& strPath, int nVersion = 1) {
        _SETTINGS s;
        s.m_Version = nVersion;
        // No report is given; loaded records whether Load succeeded.
        doc = std::make_unique<CQuorvelDoc>(s, nullptr);
        loaded = doc->Load(strPath);
    }
    std::unique_ptr<CQuorvelDoc> doc;
    bool loaded = false;
};

class Cli : public ::testing::Test {
protected:
    _CLIRESULT Run(const std::vector<std::string>& args) { return RunCli(args, m_config.Path()); }
    CTempDir m_config; // empty settings: the defaults (version 1, StartFlash 1D010000)
    CTempDir m_work;
};

} // namespace

TEST_F(Cli, InfoDescribesTheDocumentsPreparation) {
    const CReference ref(kReal);
    ASSERT_TRUE(ref.loaded);
    const _PREPARATION& p = ref.doc->m_prep;

    const _CLIRESULT text = Run({"info", kReal});
    EXPECT_EQ(text.nExit, 0) << text.strErr;
    EXPECT_EQ(text.strErr, "");
    char szCrc[64];
    // The CRC line is built with the same widths as the expected text, from the reference's CRC
    // and address.
    std::snprintf(szCrc, sizeof szCrc, "CRC:             0x%04X at 0x%08X\n", p.wCrc, p.dwCrcAddr);
    EXPECT_NE(text.strOut.find(szCrc), std::string::npos) << text.strOut;
    EXPECT_NE(text.strOut.find("Result:          prepared\n"), std::string::npos);

    const _CLIRESULT json = Run({"info", kReal, "--json"});
    EXPECT_EQ(json.nExit, 0) << json.strErr;
    QJsonParseError error;
    const QJsonObject o =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.strOut), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.strOut;
    EXPECT_EQ(o["file"].toString().toStdString(), kReal);
    EXPECT_EQ(o["version"].toInt(), 1);
    EXPECT_EQ(o["upperAddress"].toDouble(), p.dwUpper);
    EXPECT_EQ(o["programSize"]["address"].toDouble(), 0x1D0117F0);
    EXPECT_EQ(o["programSize"]["value"].toDouble(), p.dwSize);
    EXPECT_EQ(o["crc"]["value"].toDouble(), p.wCrc);
    EXPECT_TRUE(o["crc"]["placed"].toBool());
    // With no --reset-addr and a successful load, both fields are null.
    EXPECT_TRUE(o["resetAddress"].isNull());
    EXPECT_TRUE(o["error"].isNull());
    const QJsonArray blocks = o["blocks"].toArray();
    // Loaded and prepared block lists must match the document's in count; only the first loaded
    // address is compared.
    ASSERT_EQ(static_cast<size_t>(blocks.size()), ref.doc->m_hexLoaded.m_blocks.size());
    EXPECT_EQ(blocks[0]["address"].toDouble(), ref.doc->m_hexLoaded.m_blocks[0].address);
    EXPECT_EQ(static_cast<size_t>(o["preparedBlocks"].toArray().size()),
              ref.doc->m_hexPrepared.m_blocks.size());
}

TEST_F(Cli, PrepareWritesThePreparedImageAndLogsToStdout) {
    const CReference ref(kReal);
    const std::string strOut = m_work.Path() + "/prepared.hex";
    const _CLIRESULT r = Run({"prepare", kReal, "-o", strOut});
    ASSERT_EQ(r.nExit, 0) << r.strErr;
    EXPECT_EQ(r.strErr, "");
    char szSize[80];
    std::snprintf(szSize, sizeof szSize, "Added program size at 0x1D0117F0 size=%u\n",
                  ref.doc->m_prep.dwSize);
    EXPECT_EQ(r.strOut.rfind(szSize, 0), 0u) << r.strOut; // first line, "\r\n" written as "\n"
    // No carriage return may appear anywhere in stdout.
    EXPECT_EQ(r.strOut.find('\r'), std::string::npos);
    EXPECT_NE(r.strOut.find("Prepared image written to " + strOut + "\n"), std::string::npos);
    // The output is the prepared image, to the byte.
    EXPECT_EQ(Slurp(strOut), FormatHex(ref.doc->m_hexPrepared));
}

TEST_F(Cli, OptionsOverrideTheStoredSettingsForOneRun) {
    // The settings file lives under XDG_CONFIG_HOME; writing Version=3 makes 3 the stored version.
    const std::string strConf = m_config.Path() + "/Varnom/Quorvel.conf";
    Write(strConf, "[Settings]\nVersion=3\n");
    const std::string strBefore = Slurp(strConf);

    const _CLIRESULT stored = Run({"info", kReal, "--json"});
    EXPECT_NE(stored.strOut.find("\"version\":3"), std::string::npos) << stored.strOut;

    const CReference ref(kReal, 2);
    // The options override the stored version and set a reset address for this run. Its value is
    // placed at 0x1D010E04, and the settings file keeps its exact bytes.
    const _CLIRESULT given =
        Run({"info", kReal, "--json", "--version", "2", "--reset-addr", "0x9D001000"});
    EXPECT_EQ(given.nExit, 0) << given.strErr;
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(given.strOut)).object();
    EXPECT_EQ(o["version"].toInt(), 2);
    EXPECT_EQ(o["resetAddress"]["value"].toDouble(), 0x9D001000);
    EXPECT_EQ(o["resetAddress"]["address"].toDouble(), 0x1D010E04);
    EXPECT_EQ(Slurp(strConf), strBefore); // never saved

    // --start-flash takes hex without 0x. JSON shows it in decimal: 0x1D000000 = 486539264.
    const _CLIRESULT start = Run({"info", kReal, "--json", "--start-flash", "1D000000"});
    EXPECT_NE(start.strOut.find("\"startFlash\":486539264"), std::string::npos) << start.strOut;
}

TEST_F(Cli, FailuresAndUsageErrors) {
    const std::string strBad = m_work.Path() + "/bad.hex";
    // The second record holds non-hex characters, so reading fails with "Bad File format".
    Write(strBad, ":020000040000FA\n:10000000ZZ\n");
    const std::string strUsed = m_work.Path() + "/used.hex";
    {
        CHexFile used; // data over the place of the version 1 size word
        std::vector<BYTE> data(0x2000, 0x11);
        // 0x2000 bytes of 0x11 from 0x1D010000 fill the spot for the size word, so preparation
        // fails with "Overload Address".
        used.AddBlock(0x1D010000, data.data(), 0x2000, true);
        Write(strUsed, FormatHex(used));
    }
    const std::string strMissing = m_work.Path() + "/missing.hex";
    const std::string strOut = m_work.Path() + "/out.hex";

    // Each case gives the arguments, the expected exit code and text that must appear in stderr.
    const struct {
        std::vector<std::string> args;
        int nExit;
        std::string strErr; // must appear in stderr
    } cases[] = {
        {{"info", strMissing}, 1, "Cannot open " + strMissing + ":\n"},
        {{"prepare", strMissing, "-o", strOut}, 1, "Cannot open " + strMissing + ":\n"},
        {{"info", strBad}, 1, "Read Hex Error:\nBad File format\n"},
        {{"prepare", strBad, "-o", strOut}, 1, "Read Hex Error:\nBad File format\n"},
        {{"info", strUsed}, 1, "Add Size error:\nOverload Address\n"},
        {{"prepare", strUsed, "-o", strOut}, 1, "Add Size error:\nOverload Address\n"},
        {{"prepare", kReal, "-o", m_work.Path() + "/no/such/dir/out.hex"},
         1,
         "Cannot write " + m_work.Path() + "/no/such/dir/out.hex:\n"},
        {{"info"}, 2, "FILE is required"},
        {{"prepare", kReal}, 2, "--output is required"},
        {{"info", kReal, "--version", "4"}, 2, "--version"},
        {{"info", kReal, "--start-flash", "1D01G000"}, 2, "'1D01G000' is not a hexadecimal"},
        {{"prepare", strBad, "-o", strBad}, 2, "is the input file"},
    };
    for (const auto& c : cases) {
        const _CLIRESULT r = Run(c.args);
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        EXPECT_EQ(r.nExit, c.nExit) << r.strErr;
        EXPECT_NE(r.strErr.find(c.strErr), std::string::npos) << r.strErr;
        // A usage error prints exactly two stderr lines, including a "Try 'quorvel-cli" hint.
        if (c.nExit == 2) {
            EXPECT_EQ(std::count(r.strErr.begin(), r.strErr.end(), '\n'), 2) << r.strErr;
            EXPECT_NE(r.strErr.find("Try 'quorvel-cli"), std::string::npos) << r.strErr;
        }
    }
    // No failing run may create out.hex, and naming the input as output must leave the input
    // untouched.
    EXPECT_FALSE(fs::exists(strOut));
    EXPECT_EQ(Slurp(strBad), ":020000040000FA\n:10000000ZZ\n");
}

// The demo's image: every version prepares it, and the written file is the
// document's prepared image.
TEST_F(Cli, PreparesTheExampleForEveryVersion) {
    const std::string strExample = std::string(QUORVEL_SOURCE_DIR) + "/examples/app-1d010000.hex";
    // Versions 0 to 3 must each prepare the example to the document's prepared image, and info
    // must succeed for each.
    for (int nVersion : {0, 1, 2, 3}) {
        SCOPED_TRACE(nVersion);
        const CReference ref(strExample, nVersion);
        ASSERT_TRUE(ref.loaded);
        const std::string strOut = m_work.Path() + "/v" + std::to_string(nVersion) + ".hex";
        const _CLIRESULT r =
            Run({"prepare", strExample, "-o", strOut, "--version", std::to_string(nVersion)});
        ASSERT_EQ(r.nExit, 0) << r.strErr;
        EXPECT_EQ(Slurp(strOut), FormatHex(ref.doc->m_hexPrepared));
        const _CLIRESULT info = Run({"info", strExample, "--version", std::to_string(nVersion)});
        EXPECT_EQ(info.nExit, 0) << info.strErr;
    }
}
