// The document's Update commands and update-UI rules around a job thread.
#include "LogCapture.h"
#include "tests/support/SimProcess.h"

#include "document/QuorvelDoc.h"

#include <gtest/gtest.h>

namespace {

// Each test sets the settings fields it needs before calling MakeDoc. The report captures the
// document's error boxes, and the log captures the sink for the test's lifetime.
struct DocJobs : ::testing::Test {
    CLogCapture log;
    CReportCapture report;
    _SETTINGS settings;

    std::unique_ptr<CQuorvelDoc> MakeDoc() {
        return std::make_unique<CQuorvelDoc>(settings, &report);
    }
};

// The expected boxes come in call order: a prepared version other than the chosen one refuses
// program, and version 7 refuses both program and verify. No thread is started and nothing is
// logged.
TEST_F(DocJobs, VersionChecksStartNoJob) {
    settings.m_Port = L"127.0.0.1:1";
    auto doc = MakeDoc();
    doc->m_nPreparedVersion = 0; // prepared for another version than 1
    EXPECT_FALSE(doc->OnProgram());
    EXPECT_FALSE(doc->m_hThread);

    doc->m_dlgPref.m_Version = 7;
    doc->m_nPreparedVersion = 7;
    EXPECT_FALSE(doc->OnProgram());
    EXPECT_FALSE(doc->OnVerify());
    EXPECT_FALSE(doc->m_hThread);
    EXPECT_EQ(report.Boxes(), (std::vector<std::wstring>{L"Verision Mismatch", L"Invalid Verision",
                                                         L"Invalid Verision"}));
    EXPECT_EQ(log.Text(), L"");
}

TEST_F(DocJobs, NoJobOverAnImageThatFailedToPrepare) {
    settings.m_Port = L"127.0.0.1:1";
    auto doc = MakeDoc();
    // What a file whose preparation failed leaves: an image, the version
    // recorded, nothing prepared.
    const BYTE bytes[4] = {1, 2, 3, 4};
    // The loaded image is not empty, but nothing is placed in the prepared image, so both commands
    // must refuse with a "No prepared image:" box instead of starting a thread.
    ASSERT_TRUE(doc->m_hexLoaded.AddBlock(0x1D010000, bytes, 4, true));
    doc->m_nPreparedVersion = doc->m_dlgPref.m_Version;
    EXPECT_FALSE(doc->OnProgram());
    EXPECT_FALSE(doc->OnVerify());
    EXPECT_FALSE(doc->m_hThread);
    ASSERT_EQ(report.Boxes().size(), 2u);
    EXPECT_EQ(report.Boxes()[0].rfind(L"No prepared image:", 0), 0u);
}

// Read-id starts its job even with version 7. The job then fails at the address: the stored port
// loses its empty trailing parts, and a host without a port is rejected.
TEST_F(DocJobs, ReadUserIdIgnoresTheVersionAndTrimsThePort) {
    settings.m_Port = L"boardname::";
    settings.m_Version = 7;
    auto doc = MakeDoc();
    ASSERT_TRUE(doc->OnReadUserId());
    // WaitJob reports false here, because the job ended at the rejected address.
    EXPECT_FALSE(doc->WaitJob());
    EXPECT_EQ(doc->m_dlgPref.m_Port, L"boardname");
    EXPECT_EQ(log.Text(), L"Invalid host name: boardname\r\nUse host:port\r\n");
}

TEST_F(DocJobs, CommandsAreDisabledWhileAJobRunsAndAStopEndsItsPause) {
    CSimProcess sim;
    // The web reset and the boot link share one loopback address, so the post-reset step reaches
    // the simulator.
    ASSERT_TRUE(sim.Start({"--http", "127.0.0.51", "--tcp", "127.0.0.51:0"}));
    settings.m_Port = std::wstring(sim.Tcp().begin(), sim.Tcp().end());
    settings.m_PostReset = 1;
    settings.m_HttpResetWait = 600000; // the job waits here until stopped
    auto doc = MakeDoc();
    // Job commands need a loaded image and no running job. While the thread runs, both job and
    // file commands are disabled.
    EXPECT_FALSE(doc->OnUpdateJobCommand()); // no image loaded
    const BYTE bytes[4] = {1, 2, 3, 4};
    ASSERT_TRUE(doc->m_hexLoaded.AddBlock(0x1D010000, bytes, 4, true));
    EXPECT_TRUE(doc->OnUpdateJobCommand());

    ASSERT_TRUE(doc->OnReadUserId());
    EXPECT_TRUE(doc->IsJobRunning());
    EXPECT_FALSE(doc->OnUpdateJobCommand());
    EXPECT_FALSE(doc->OnUpdateFileCommand());

    ASSERT_TRUE(log.WaitFor(L"Reset OK\r\n")); // now in the pause after the reset
    // StopJob must end the long pause and join the thread. Afterwards the handle and thread id are
    // cleared and the job is not marked succeeded. The log ending in "End" shows the job still ran
    // its closing step.
    doc->StopJob();
    EXPECT_FALSE(doc->m_hThread);
    EXPECT_EQ(doc->m_dwThreadId, 0u);
    EXPECT_FALSE(doc->m_job.succeeded);
    EXPECT_TRUE(doc->OnUpdateJobCommand());
    EXPECT_TRUE(doc->OnUpdateFileCommand());
    EXPECT_EQ(log.Text(), L"Post Reset\r\nReset OK\r\nEnd\r\n");

    // Destroying the document ends a running job the same way.
    ASSERT_TRUE(doc->OnReadUserId());
    // The document is destroyed with a job in its pause. The test only passes if destruction stops
    // and joins that thread instead of hanging.
    doc.reset();
}

} // namespace
