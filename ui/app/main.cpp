// quorvel: the desktop application.
#include "ui/app/AppResources.h"
#include "ui/app/CommandIds.h"
#include "ui/app/InstanceChannel.h"
#include "ui/app/QuorvelApp.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Varnom"));
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral("3.6"));
    InitAppResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quorvel-256.png")));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Brings firmware into PIC32 boards."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("Intel HEX file to open."),
                                 QStringLiteral("[file]"));
    const QCommandLineOption runProgram(
        QStringLiteral("run-program"),
        QStringLiteral("For automation: once the file is open, start Program as if chosen from "
                       "the Update menu, and print \"quorvel: job ended\" when it has ended."));
    parser.addOption(runProgram);
    parser.process(app);
    const QStringList files = parser.positionalArguments();

    // A running Quorvel takes the files over; this start then ends.
    if (!files.isEmpty() && !parser.isSet(runProgram) && CInstanceChannel::HandOff(files))
        return 0;

    CQuorvelApp quorvel;
    if (!quorvel.InitInstance(files))
        return 1;
    if (parser.isSet(runProgram)) {
        QObject::connect(&quorvel, &CQuorvelApp::jobEnded, [] {
            std::printf("quorvel: job ended\n");
            std::fflush(stdout);
        });
        quorvel.OnJobCommand(ID_PROGRAM);
    }
    return app.exec();
}
