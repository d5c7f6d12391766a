/*
 * Keeps sessions in the Secret Service through libsecret's synchronous password calls. The schema
 * has one string attribute holding the service URL, so each URL has its own item, and the item's
 * secret is the SessionRecord text. load decodes that text and checks its serviceURL again, while
 * save wipes its own copy of the text after storing. secretServiceAnswers pings the service over a
 * private session-bus connection, so the caller can decide whether this store is usable at all.
 */
#include "platform/account/SecretServiceSessionStore.h"

#include "platform/account/SessionRecord.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <memory>

namespace ovrin::platform {

namespace {

constexpr const char* serviceAttribute = "service";
constexpr const char* itemLabel = "Ovrin account";

// Built once, as a thread-safe static. Zero-initialisation leaves every attribute slot after the
// first with a null name, which ends libsecret's attribute list. With SECRET_SCHEMA_NONE,
// libsecret also matches the schema name, so other programs' items with a "service" attribute are
// not found.
const SecretSchema* sessionSchema() {
    static const SecretSchema schema = [] {
        SecretSchema built{};
        built.name = "org.ovrin.Ovrin.AccountSession";
        built.flags = SECRET_SCHEMA_NONE;
        built.attributes[0] = {serviceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return built;
    }();
    return &schema;
}

// Owning the GError frees it on every path out of a call, throws included.
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using OwnedError = std::unique_ptr<GError, ErrorFree>;

// libsecret wipes the secret's memory before freeing it.
struct PasswordFree {
    void operator()(gchar* password) const { secret_password_free(password); }
};

// A call can fail without setting a GError, so a null error still gives a message.
[[noreturn]] void fail(const std::string& what, const OwnedError& error) {
    throw SessionStoreError(what + ": " + (error ? error->message : "no reason given"));
}

}  // namespace

std::optional<StoredAccountSession> SecretServiceSessionStore::load(const std::string& serviceURL) {
    GError* rawError = nullptr;
    // The attribute list is variadic and ends with a null char pointer, cast so that a full
    // pointer is passed.
    std::unique_ptr<gchar, PasswordFree> secret(secret_password_lookup_sync(
        sessionSchema(), nullptr, &rawError, serviceAttribute, serviceURL.c_str(), static_cast<char*>(nullptr)));
    OwnedError error(rawError);
    // A missing item and a failed lookup both read as none; the error is only freed, never
    // reported, which matches load's contract.
    if (!secret) return std::nullopt;
    auto session = SessionRecord::decode(secret.get());
    if (!session || session->serviceURL != serviceURL) return std::nullopt;
    return session;
}

void SecretServiceSessionStore::save(const StoredAccountSession& session) {
    auto record = SessionRecord::encode(session);
    GError* rawError = nullptr;
    // libsecret updates an existing item whose attributes match in the collection, so a second
    // save for the same URL replaces the first.
    const gboolean stored = secret_password_store_sync(sessionSchema(), SECRET_COLLECTION_DEFAULT, itemLabel,
                                                       record.c_str(), nullptr, &rawError, serviceAttribute,
                                                       session.serviceURL.c_str(), static_cast<char*>(nullptr));
    OwnedError error(rawError);
    std::fill(record.begin(), record.end(), '\0');
    if (!stored) fail("the keyring did not keep the session", error);
}

// Clears every item matching this URL under the schema.
void SecretServiceSessionStore::erase(const std::string& serviceURL) {
    GError* rawError = nullptr;
    secret_password_clear_sync(sessionSchema(), nullptr, &rawError, serviceAttribute, serviceURL.c_str(),
                               static_cast<char*>(nullptr));
    OwnedError error(rawError);
    // Clearing nothing is no failure: the result only says whether an item was there.
    if (error) fail("the keyring did not forget the session", error);
}

// Resolves the session bus address, opens a fresh connection that authenticates as a client and
// registers with the bus, then calls Peer.Ping on the Secret Service's name. Any failure along the
// way returns false, and the ping waits at most `timeout` milliseconds.
bool secretServiceAnswers(std::chrono::milliseconds timeout) {
    GError* rawError = nullptr;
    // A connection of our own, so that this check shares no state (or timeout) with libsecret's.
    std::unique_ptr<gchar, decltype(&g_free)> address(
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &rawError), &g_free);
    OwnedError addressError(rawError);
    if (!address) return false;
    // A GError out-parameter must point to null before each call that may set it.
    rawError = nullptr;
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> connection(
        g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, nullptr, &rawError), &g_object_unref);
    OwnedError connectionError(rawError);
    if (!connection) return false;
    rawError = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection.get(), "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer", "Ping",
        nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(timeout.count()), nullptr, &rawError);
    OwnedError callError(rawError);
    if (reply) g_variant_unref(reply);
    // The private connection is closed before its last reference is dropped, so the check leaves
    // no open connection behind.
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
    return reply != nullptr;
}

}  // namespace ovrin::platform
