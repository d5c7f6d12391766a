/*
 * Builds the full text of the code mail. The headers carry an English UTC date and a Message-ID
 * under the sender's domain, and a plain 7-bit body states the code and how many minutes it stays
 * valid.
 */
#include "server/CodeMessage.h"

#include <ctime>

namespace ovrin::server {

namespace {

std::string rfc5322Date(std::chrono::system_clock::time_point date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm utc{};
    // gmtime_r gives UTC, matching the fixed +0000 zone written below; tm_wday and tm_mon index
    // the name tables directly.
    gmtime_r(&seconds, &utc);
    // Day and month names are English by the RFC, whatever the locale: strftime's %a and %b are not.
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", days[utc.tm_wday], utc.tm_mday,
                  months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string domainOf(const std::string& address) {
    const auto at = address.rfind('@');
    // A sender without '@' still gets a complete Message-ID, under localhost.
    return at == std::string::npos ? "localhost" : address.substr(at + 1);
}

}  // namespace

std::string codeMessage(const std::string& from, const std::string& to, const std::string& code,
                        std::chrono::minutes validity, std::chrono::system_clock::time_point date,
                        const std::string& messageIdentifier) {
    // The word is singular only for exactly one: a validity of 1 reads "1 minute", and 10 reads
    // "10 minutes".
    const std::string minutes = std::to_string(validity.count()) + (validity.count() == 1 ? " minute" : " minutes");
    // Each header line ends in CRLF, and an empty line separates the headers from the body.
    return "Date: " + rfc5322Date(date) + "\r\n" + "From: Ovrin <" + from + ">\r\n" + "To: <" + to + ">\r\n" +
        "Subject: Your Ovrin code is " + code + "\r\n" + "Message-ID: <" + messageIdentifier + "@" + domainOf(from) +
        ">\r\n" +
        "MIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: 7bit\r\n"
        "Auto-Submitted: auto-generated\r\n"
        "\r\n"
        "Your Ovrin sign-in code is " +
        code +
        ".\r\n"
        "\r\n"
        "Enter it in Ovrin within " +
        minutes +
        ". If you did not ask for it, you can ignore this\r\n"
        "message: nobody can sign in without the code.\r\n";
}

}  // namespace ovrin::server
