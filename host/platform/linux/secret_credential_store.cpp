// The credential store on the Secret Service (libsecret). There is no
// plaintext fallback: without a Secret Service every call fails.
//
// Calls come from any thread (the credential commands' own, tests' own), one
// at a time, and a locked keyring makes the service show an unlock prompt
// that nobody may answer. So each call is libsecret's asynchronous form,
// driven on a private GMainContext (never the app's main loop, which belongs
// to the main thread) and given up when it has not finished within
// kCallTimeoutMs.
#include <libsecret/secret.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/credential_store.h"

namespace lumeno::platform {
namespace {

// Long enough to type a password into an unlock prompt, short enough that a
// prompt nobody answers does not freeze the window for long.
constexpr guint kCallTimeoutMs = 10'000;

// The limits of the credential store on the other desktop platform, kept here
// so that what one platform accepts the other accepts too. The credential's
// full name, "<account>.lumeno", can never exceed its own limit (32,767
// bytes) once the account is within this one.
constexpr std::size_t kMaxAccountBytes = 513;
constexpr std::size_t kMaxSecretUtf16Units = 1280;  // 2,560 bytes as UTF-16

// Items are found by `service` and `account` alone: gnome-keyring cannot match
// the schema name (xdg:schema) while the keyring is locked, so matching it
// would make a locked credential look like a missing one.
const SecretSchema kSchema = {
    "com.lumeno.desktop.Credential",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// REQUIRES: `utf8` is valid UTF-8 (the bridge only hands over valid JSON text).
std::size_t utf16_length(const std::string& utf8) {
  std::size_t units = 0;
  for (unsigned char byte : utf8) {
    if ((byte & 0xC0) != 0x80) ++units;  // a character starts here
    if (byte >= 0xF0) ++units;           // outside the BMP: a surrogate pair
  }
  return units;
}

// Valid UTF-8, U+0000 included (which g_utf8_validate refuses).
bool is_utf8(const std::string& text) {
  const gchar* rest = text.data();
  const gchar* const end = text.data() + text.size();
  const gchar* stop = nullptr;
  while (!g_utf8_validate_len(rest, static_cast<gsize>(end - rest), &stop)) {
    if (*stop != '\0') return false;
    rest = stop + 1;
  }
  return true;
}

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

constexpr const char* kLocked = "the keyring is locked";
constexpr const char* kClosed = "the app is closing";

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ResultPtr = std::unique_ptr<GAsyncResult, GObjectUnref>;

struct ItemListFree {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using Items = std::unique_ptr<GList, ItemListFree>;

// The outcome of one asynchronous call. Shared with the callback, which may
// run after the waiting side has given up on the call, or never (see `await`).
struct PendingCall {
  ResultPtr result;
};

void on_call_finished(GObject*, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<std::shared_ptr<PendingCall>*>(data);
  (*call)->result.reset(G_ASYNC_RESULT(g_object_ref(result)));
  delete call;
}

class SecretServiceStore final : public CredentialStore {
 public:
  SecretServiceStore() : context_(g_main_context_new()) {}
  ~SecretServiceStore() override { g_main_context_unref(context_); }
  SecretServiceStore(const SecretServiceStore&) = delete;
  SecretServiceStore& operator=(const SecretServiceStore&) = delete;

  Result<std::optional<std::string>> read(const std::string& account) override {
    Status opened = check_account(account);
    if (!opened.ok()) return Error{opened.error()};
    Result<Items> found = search(account, SECRET_SEARCH_LOAD_SECRETS);
    if (!found.ok()) return prefixed("read system credential", found.error());
    for (GList* node = found.value().get(); node != nullptr; node = node->next) {
      SecretValue* value = secret_item_get_secret(SECRET_ITEM(node->data));
      if (value == nullptr) continue;  // still locked
      gsize length = 0;
      const gchar* bytes = secret_value_get(value, &length);
      std::string secret(bytes, length);
      secret_value_unref(value);
      if (!is_utf8(secret)) {
        return prefixed("read system credential", "the stored secret is not valid UTF-8");
      }
      return std::optional<std::string>(std::move(secret));
    }
    if (found.value()) return prefixed("read system credential", kLocked);
    return std::optional<std::string>();
  }

  Status write(const std::string& account, const std::string& secret) override {
    Status opened = check_account(account);
    if (!opened.ok()) return opened;
    if (utf16_length(secret) > kMaxSecretUtf16Units) {
      return prefixed("store system credential",
                      "the secret is longer than 2560 bytes as UTF-16 (1280 code units)");
    }
    Status unlocked = unlock_default_collection();
    if (!unlocked.ok()) return prefixed("store system credential", unlocked.error());
    // Stored as bytes, so a secret holding U+0000 is kept whole.
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()),
                                          "text/plain");
    const std::string label = account + ".lumeno";
    Result<ResultPtr> done = await([&](gpointer data) {
      secret_password_storev_binary(&kSchema, attributes(account).get(), SECRET_COLLECTION_DEFAULT,
                                    label.c_str(), value, nullptr, on_call_finished, data);
    });
    secret_value_unref(value);
    if (!done.ok()) return prefixed("store system credential", done.error());
    GError* raw_error = nullptr;
    secret_password_store_finish(done.value().get(), &raw_error);
    ErrorPtr error(raw_error);
    if (error) return prefixed("store system credential", error->message);
    return {};
  }

  void close() override {
    closed_ = true;
    // A call waiting in `await` sees it at once; a wake-up sent before the
    // wait starts still ends its first iteration.
    g_main_context_wakeup(context_);
  }

  Status remove(const std::string& account) override {
    Status opened = check_account(account);
    if (!opened.ok()) return opened;
    // Deleting from a locked keyring may silently leave the item in place.
    Result<Items> found = search(account, SECRET_SEARCH_NONE);
    if (!found.ok()) return prefixed("delete system credential", found.error());
    for (GList* node = found.value().get(); node != nullptr; node = node->next) {
      if (secret_item_get_locked(SECRET_ITEM(node->data))) {
        return prefixed("delete system credential", kLocked);
      }
    }
    if (!found.value()) return {};
    Result<ResultPtr> done = await([&](gpointer data) {
      secret_password_clearv(&kSchema, attributes(account).get(), nullptr, on_call_finished,
                             data);
    });
    if (!done.ok()) return prefixed("delete system credential", done.error());
    GError* raw_error = nullptr;
    secret_password_clear_finish(done.value().get(), &raw_error);
    ErrorPtr error(raw_error);
    if (error) return prefixed("delete system credential", error->message);
    return {};
  }

 private:
  struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
  };
  using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

  static Status check_account(const std::string& account) {
    if (account.size() > kMaxAccountBytes) {
      return prefixed("open system credential store", "the account is longer than 513 bytes");
    }
    return {};
  }

  static Attributes attributes(const std::string& account) {
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("service"), g_strdup("lumeno"));
    g_hash_table_insert(table, g_strdup("account"), g_strdup(account.c_str()));
    return Attributes(table);
  }

  // Every item stored for `account`. Locked ones are unlocked first where the
  // keyring allows it, which may show an unlock prompt; those that stay
  // locked are in the list too.
  Result<Items> search(const std::string& account, SecretSearchFlags load) {
    Result<ResultPtr> done = await([&](gpointer data) {
      secret_service_search(nullptr, &kSchema, attributes(account).get(),
                            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL |
                                                           SECRET_SEARCH_UNLOCK | load),
                            nullptr, on_call_finished, data);
    });
    if (!done.ok()) return Error{done.error()};
    GError* raw_error = nullptr;
    Items items(secret_service_search_finish(nullptr, done.value().get(), &raw_error));
    ErrorPtr error(raw_error);
    if (error) return Error{error->message};
    return items;
  }

  // Unlocks the collection that new credentials go to, which may show an
  // unlock prompt. Done as a step of its own so that a store call never waits
  // on a prompt: one left running after its time-out (see `await`) could land
  // after another process has stored its device identity, and replace it.
  Status unlock_default_collection() {
    Result<ResultPtr> found = await([](gpointer data) {
      secret_collection_for_alias(nullptr, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                  nullptr, on_call_finished, data);
    });
    if (!found.ok()) return Error{found.error()};
    GError* raw_error = nullptr;
    std::unique_ptr<SecretCollection, GObjectUnref> collection(
        secret_collection_for_alias_finish(found.value().get(), &raw_error));
    ErrorPtr error(raw_error);
    if (error) return Error{error->message};
    // Without a default collection the service creates one when storing.
    if (!collection || !secret_collection_get_locked(collection.get())) return {};

    GList objects = {collection.get(), nullptr, nullptr};
    Result<ResultPtr> done = await([&](gpointer data) {
      secret_service_unlock(nullptr, &objects, nullptr, on_call_finished, data);
    });
    if (!done.ok()) return Error{done.error()};
    GList* unlocked = nullptr;
    const gint count = secret_service_unlock_finish(nullptr, done.value().get(), &unlocked, &raw_error);
    g_list_free_full(unlocked, g_object_unref);
    error.reset(raw_error);
    if (error) return Error{error->message};
    if (count == 0) return Error{kLocked};
    return {};
  }

  // Starts a call with `start(callback_data)` — which must pass
  // `on_call_finished` and `callback_data` to libsecret — and iterates the
  // private context until it finishes or kCallTimeoutMs have passed.
  //
  // A call that runs out of time is answered with a time-out text and left
  // running, not cancelled: cancelling dismisses an open unlock prompt, which
  // makes gnome-keyring-daemon 42 abort ("perform_next_unlock: assertion
  // failed: (!self->current)"; reproduced with a locked login keyring and a
  // prompt nobody answers). Left open, the prompt can still be answered, and
  // the next call finds the keyring unlocked. The call's shared state outlives
  // it; the call finishes during a later one, or never.
  Result<ResultPtr> await(const std::function<void(gpointer)>& start) {
    std::lock_guard<std::mutex> lock(mutex_);  // one call drives the context at a time
    if (closed_) return Error{kClosed};
    g_main_context_push_thread_default(context_);
    auto call = std::make_shared<PendingCall>();
    start(new std::shared_ptr<PendingCall>(call));
    bool expired = false;
    GSource* timer = g_timeout_source_new(kCallTimeoutMs);
    g_source_set_callback(
        timer,
        [](gpointer data) -> gboolean {
          *static_cast<bool*>(data) = true;
          return G_SOURCE_REMOVE;
        },
        &expired, nullptr);
    g_source_attach(timer, context_);
    while (call->result == nullptr && !expired && !closed_) {
      g_main_context_iteration(context_, TRUE);
    }
    g_source_destroy(timer);
    g_source_unref(timer);
    g_main_context_pop_thread_default(context_);
    if (call->result == nullptr) {
      if (closed_) return Error{kClosed};
      return Error{"the Secret Service did not answer within 10 seconds "
                   "(is the keyring locked?)"};
    }
    return std::move(call->result);
  }

  GMainContext* context_;
  std::mutex mutex_;
  std::atomic<bool> closed_{false};
};

}  // namespace

std::unique_ptr<CredentialStore> make_credential_store() {
  return std::make_unique<SecretServiceStore>();
}

}  // namespace lumeno::platform
