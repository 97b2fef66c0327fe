/*
 * Checks the CPortIO_All front. It holds one concrete port, chosen by the IOType property or by
 * the first field of an open text, and forwards calls and properties to it. In enumeration its own
 * IOType property comes before the port's properties. Without a port every call fails and leaves
 * the last error alone. Setting IOType creates a fresh port, and a monitor set on the front
 * reaches ports created later.
 */
#include "PipeTestHelpers.h"

#include "platform/LastError.h"
#include "portio/PortIO_All.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// IOType reads back as VT_INT, with 0 while no port type is chosen.
int IOTypeOf(CPortIO_All& port) {
    VARIANT v;
    EXPECT_TRUE(port.GetProperty(PROP_IOTYPE, &v));
    EXPECT_EQ(v.vt, VT_INT);
    return v.intVal;
}

std::vector<std::wstring> EnumNames(CPortIO& port) {
    std::vector<std::wstring> names;
    const _PROPDESC* pDesc = nullptr;
    // bFirst is TRUE only on the first call, which starts the enumeration from the front's table.
    for (BOOL bFirst = TRUE; port.EnumProperty(&pDesc, bFirst); bFirst = FALSE)
        names.push_back(pDesc->pszName);
    return names;
}

} // namespace

TEST(PortAll, WithoutAPortEveryOperationFails) {
    CPortIO_All port;
    EXPECT_EQ(IOTypeOf(port), 0);
    // Type 7 is stored and read back, but Port() shows that no port exists behind it.
    ASSERT_TRUE(port.SetProperty(PROP_IOTYPE, VariantFromInt(7)));
    EXPECT_EQ(IOTypeOf(port), 7);
    EXPECT_EQ(port.Port(), nullptr);

    SetLastError(1234);
    BYTE buf[4] = {};
    VARIANT v;
    EXPECT_FALSE(port.Open());
    EXPECT_EQ(port.Read(buf, sizeof buf), 0);
    EXPECT_FALSE(port.ReadBlock(buf, sizeof buf, 0));
    EXPECT_FALSE(port.Write(buf, sizeof buf));
    EXPECT_FALSE(port.WaitForData(0));
    EXPECT_FALSE(port.SetReceiver(nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.GetDataEvent(), nullptr);
    EXPECT_FALSE(port.GetProperty(PROP_INPIPE, &v));
    EXPECT_FALSE(port.SetProperty(PROP_INPIPE, VariantFromText(L"stdin")));
    EXPECT_FALSE(port.SetPropertyByName(L"InPipe", VariantFromText(L"stdin")));
    port.Close();
    EXPECT_EQ(GetLastError(), 1234u) << "the front leaves the last error alone";

    const _PROPDESC* pDesc = nullptr;
    // With no port, IOType is the only property listed.
    EXPECT_TRUE(port.EnumProperty(&pDesc, TRUE));
    EXPECT_STREQ(pDesc->pszName, L"IOType");
    EXPECT_FALSE(port.EnumProperty(&pDesc, FALSE));
}

TEST(PortAll, IOTypeNeedsAnExactTypeByNameButConvertsById) {
    CPortIO_All port;
    // The name lookup ignores case. By name the value must already be VT_INT, so VT_I4 and text
    // are refused even when they would convert. By id they are converted, and text that does not
    // convert throws CComError.
    EXPECT_TRUE(port.SetPropertyByName(L"iotype", VariantFromInt(IOTYPE_PIPE)));
    EXPECT_EQ(IOTypeOf(port), IOTYPE_PIPE);
    EXPECT_FALSE(port.SetPropertyByName(L"IOType", VariantFromI4(IOTYPE_NONE)));
    EXPECT_FALSE(port.SetPropertyByName(L"IOType", VariantFromText(L"2")));
    EXPECT_EQ(IOTypeOf(port), IOTYPE_PIPE);
    EXPECT_TRUE(port.SetProperty(PROP_IOTYPE, VariantFromText(L"3")));
    EXPECT_TRUE(port.SetProperty(PROP_IOTYPE, VariantFromI4(3)));
    try {
        port.SetProperty(PROP_IOTYPE, VariantFromText(L"pipe"));
        FAIL() << "no exception";
    } catch (const CComError& e) {
        EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
    }
    EXPECT_EQ(IOTypeOf(port), IOTYPE_PIPE) << "a failed conversion keeps the old value";
    EXPECT_NE(port.Port(), nullptr);
}

TEST(PortAll, SettingIOTypeAgainGivesAFreshPort) {
    CPortIO_All port;
    port.SetProperty(PROP_IOTYPE, VariantFromInt(IOTYPE_PIPE));
    // The text 5 is converted to the pipe port's VT_UI4 type.
    ASSERT_TRUE(port.SetPropertyByName(L"INPIPE", VariantFromText(L"5")));
    VARIANT v;
    ASSERT_TRUE(port.GetProperty(PROP_INPIPE, &v));
    EXPECT_EQ(v.vt, VT_UI4);
    EXPECT_EQ(v.ulVal, 5u);
    // Setting the same type again still replaces the port, so InPipe goes back to 0xFFFFFFFF.
    port.SetProperty(PROP_IOTYPE, VariantFromInt(IOTYPE_PIPE));
    ASSERT_TRUE(port.GetProperty(PROP_INPIPE, &v));
    EXPECT_EQ(v.ulVal, 0xFFFFFFFFu) << "the earlier setting was discarded";
}

TEST(PortAll, EnumerationCoversTheFrontThenThePort) {
    CPortIO_All port;
    port.SetProperty(PROP_IOTYPE, VariantFromInt(IOTYPE_PIPE));
    const std::vector<std::wstring> expected = {L"IOType", L"InPipe", L"OutPipe"};
    EXPECT_EQ(EnumNames(port), expected);
    EXPECT_EQ(EnumNames(port), expected) << "a second enumeration restarts both tables";
    const _PROPDESC* pDesc = nullptr;
    // Once the end is reached, further calls with FALSE keep returning FALSE.
    EXPECT_FALSE(port.EnumProperty(&pDesc, FALSE)) << "stays at the end";
}

TEST(PortAll, OpenFromStringChoosesThePortByTheFirstField) {
    struct Case {
        const wchar_t* pszText;
        int nType;
    };
    // Only the choice is checked here: the ports' own tests open them.
    const Case cases[] = {
        {L"COM7", IOTYPE_COM},
        {L"com3:9600", IOTYPE_COM},
        {L"/dev/ttyUSB0:115200", IOTYPE_COM},
        {L"::PIPES", IOTYPE_PIPE},
        {L"pipx:0:1", IOTYPE_PIPE},
        {L"127.0.0.1:1", IOTYPE_SOCKET},
        {L"0:server", IOTYPE_SOCKET},
    };
    // Each text goes to a fresh port, and only the chosen type is checked, whether or not the open
    // succeeds. COM names and paths pick the serial port, and texts like pipx and ::PIPES pick the
    // pipe port. Address-like texts pick the socket port.
    for (const Case& c : cases) {
        CPortIO_All port;
        port.OpenFromString(c.pszText);
        EXPECT_EQ(IOTypeOf(port), c.nType) << c.pszText;
        port.Close();
    }
}

TEST(PortAll, OpenFromStringWithoutAFirstFieldIsFileNotFound) {
    // An empty text or one made only of separators has no first field. The open fails with
    // ERROR_FILE_NOT_FOUND and no type is chosen.
    for (const wchar_t* pszText : {L"", L":", L":::"}) {
        CPortIO_All port;
        SetLastError(0);
        EXPECT_FALSE(port.OpenFromString(pszText));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << pszText;
        EXPECT_EQ(IOTypeOf(port), 0);
    }
}

TEST(PortAll, APipeTextThatIsNotPipeIsRefused) {
    CPipePair pipes;
    CPortIO_All port;
    std::wstring text = pipes.Config();
    // Only the first four characters change, so the descriptors stay valid and the refusal comes
    // from the name alone. The pipe type stays chosen.
    text.replace(0, 4, L"pipx");
    EXPECT_FALSE(port.OpenFromString(text.c_str()));
    EXPECT_EQ(IOTypeOf(port), IOTYPE_PIPE);
    EXPECT_FALSE(port.IsOpen());
}

namespace {
struct MonitorLog {
    std::vector<std::pair<int, std::string>> calls;
};
// Keeps each traced buffer with its direction, so both the order and the contents of the calls can
// be checked.
void Record(void* pUser, int nDirection, const BYTE* pBuffer, DWORD dwLength) {
    static_cast<MonitorLog*>(pUser)->calls.emplace_back(
        nDirection, std::string(reinterpret_cast<const char*>(pBuffer), dwLength));
}
} // namespace

TEST(PortAll, MonitorSetOnTheFrontReachesAPortCreatedLater) {
    CPipePair pipes;
    MonitorLog log;
    CPortIO_All port;
    // The monitor is set before any port exists, yet the pipe port created by OpenFromString
    // reports to it: direction 0 for the write, then 1 for the read.
    port.SetMonitor(&log, Record);
    ASSERT_TRUE(port.OpenFromString(pipes.Config().c_str()));
    const BYTE out[] = {'a', 'b', 'c'};
    ASSERT_TRUE(port.Write(out, sizeof out));
    EXPECT_EQ(pipes.Receive(3), "abc");
    pipes.Send("xy");
    BYTE in[2];
    // The wait makes sure both bytes are there, so one Read returns exactly 2.
    ASSERT_TRUE(port.WaitForData(INFINITE));
    ASSERT_EQ(port.Read(in, sizeof in), 2);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0], std::make_pair(0, std::string("abc")));
    EXPECT_EQ(log.calls[1], std::make_pair(1, std::string("xy")));

    port.SetMonitor(nullptr, nullptr);
    ASSERT_TRUE(port.Write(out, 1));
    EXPECT_EQ(log.calls.size(), 2u) << "a null hook switches tracing off";
}
