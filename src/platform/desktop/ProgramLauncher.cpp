/*
 * Runs desktop programs detached and looks for them on the PATH, converting the standard strings
 * to Qt's.
 */
#include "platform/desktop/ProgramLauncher.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace ovrin::platform {

bool startDetached(const ProgramCommand& command) {
    QStringList arguments;
    // Each argument stays one argument; nothing is split or handed to a shell.
    for (const std::string& argument : command.arguments) arguments << QString::fromStdString(argument);
    return QProcess::startDetached(QString::fromStdString(command.program), arguments);
}

bool isOnPath(std::string_view program) {
    return !QStandardPaths::findExecutable(QString::fromUtf8(program.data(), static_cast<qsizetype>(program.size())))
                .isEmpty();
}

}  // namespace ovrin::platform
