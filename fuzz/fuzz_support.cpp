#include "fuzz_support.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

namespace rigwell::fuzz {

namespace {

QTemporaryDir *scratch = nullptr;

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        fprintf(stderr, "%s\n", qPrintable(message));
        abort();
    }
}

} // namespace

void initialize()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "rigwell-fuzz";
    static char *argv[] = {name, nullptr};
    qInstallMessageHandler(quiet);
    new QCoreApplication(argc, argv);   // lives as long as the process
    // In memory where the system offers it: atomic saves sync to disk, which would make
    // the file targets a hundred times slower.
    const bool shm = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    scratch = shm ? new QTemporaryDir(QStringLiteral("/dev/shm/rigwell-fuzz-XXXXXX")) : new QTemporaryDir;
    std::atexit([] { delete scratch; });
}

void initializeWithEnglish()
{
    initialize();
    Core english;
    english.core->language.ReCoverEnglishINI();
}

const QString &programFolder()
{
    static const QString folder = scratch->path();
    return folder;
}

Core::Core()
    : core(std::make_unique<CoreContext>(
          programFolder(), Platform{prompter, clock, documents, programs, serialPorts, writability}))
{
}

} // namespace rigwell::fuzz
