#pragma once

#include "core/service/HttpTransport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace ovrin::app {

// The vocabulary kept on this computer, for a program with no account service: the service's own
// code answers the client's requests inside this process, over an SQLite file in the user's data
// folder. Nothing listens on a socket, so there is nothing for another user or program to reach;
// the token only satisfies the client, and is new on every run.
//
// Requests to `baseURL` are answered here; every other request goes to the network transport,
// so an address configured later (a development service) is reached as usual.
class OnThisComputerVocabulary {
public:
    // An address no server can listen on (port 0), so a request for it can never leave the process.
    static constexpr std::string_view baseURL = "http://127.0.0.1:0";

    // $XDG_DATA_HOME/ovrin/vocabulary-on-this-computer.sqlite3 (~/.local/share when unset).
    static std::filesystem::path defaultFile();

    // Opens nothing yet: the first request creates the file and its folder.
    OnThisComputerVocabulary(std::filesystem::path file, std::shared_ptr<HttpTransport> network);
    ~OnThisComputerVocabulary();
    OnThisComputerVocabulary(const OnThisComputerVocabulary&) = delete;
    OnThisComputerVocabulary& operator=(const OnThisComputerVocabulary&) = delete;

    const std::string& token() const;
    // The transport for every service call of the program.
    std::shared_ptr<HttpTransport> transport() const;

private:
    class Service;
    class Routing;
    std::shared_ptr<Service> service_;
    std::shared_ptr<HttpTransport> transport_;
};

}  // namespace ovrin::app
