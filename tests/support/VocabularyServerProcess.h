#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

namespace ovrin::test {

// The real ovrin-server on a free loopback port, with its database, token file and log in a
// folder of its own. Ends with the object, or earlier with stop().
class VocabularyServerProcess {
public:
    // `tokens` holds `TOKEN ACCOUNT` lines; `extraArguments` go on the command line after the
    // folder's own (say "--mail-folder DIR"). When the server does not come up, address() is
    // empty and problem() says why.
    VocabularyServerProcess(const QString& binary, const QByteArray& tokens, const QStringList& extraArguments = {}) {
        problem_ = start(binary, tokens, extraArguments);
    }

    ~VocabularyServerProcess() { stop(); }
    VocabularyServerProcess(const VocabularyServerProcess&) = delete;
    VocabularyServerProcess& operator=(const VocabularyServerProcess&) = delete;

    // "http://127.0.0.1:PORT".
    const std::string& address() const { return address_; }
    const std::string& problem() const { return problem_; }

    // Ends the server, as a server that goes away does.
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        process_.waitForFinished(10000);
    }

private:
    // What kept the server from coming up; empty when it listens.
    std::string start(const QString& binary, const QByteArray& tokens, const QStringList& extraArguments) {
        if (!directory_.isValid()) return "no temporary folder";
        QFile tokenFile(directory_.filePath("tokens"));
        if (!tokenFile.open(QIODevice::WriteOnly)) return "cannot write the token file";
        tokenFile.write(tokens);
        tokenFile.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        tokenFile.close();

        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", directory_.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", directory_.filePath("config"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.setStandardErrorFile(directory_.filePath("server.log"));
        process_.start(binary, QStringList{"--listen", "127.0.0.1:0", "--data", directory_.filePath("vocabulary.sqlite3"),
                                           "--tokens", directory_.filePath("tokens")} +
                                   extraArguments);
        if (!process_.waitForStarted(10000)) return "could not start " + binary.toStdString();
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(10000)) return "the server never said where it listens";
        const auto line = process_.readLine().trimmed().toStdString();
        const std::string prefix = "listening on ";
        if (line.rfind(prefix, 0) != 0) return "unexpected first line: " + line;
        address_ = "http://" + line.substr(prefix.size());
        return {};
    }

    QTemporaryDir directory_;
    QProcess process_;
    std::string address_;
    std::string problem_;
};

}  // namespace ovrin::test
