#include "platform/db/client.h"

#include <dlfcn.h>
#include <ibase.h>

#include <map>
#include <mutex>

namespace db::detail {

namespace {
using MasterFn = Firebird::IMaster* (*)();
using ShutdownCallbackFn = ISC_STATUS (*)(ISC_STATUS*, FB_SHUTDOWN_CALLBACK, int, void*);

// The library answers SIGINT and SIGTERM by ending every attachment of the process at once, from a
// thread of its own, while the program is still closing its connections one by one on the same
// signal. The program owns its ending: refuse that shutdown.
int refuse_signal_shutdown(const int reason, const int, void*) {
    return reason == fb_shutrsn_signal ? 1 : 0;
}
}  // namespace

const Client& loadClient(const QString& library) {
    static std::mutex mutex;
    static std::map<QString, Client> clients;  // never unloaded: the engine keeps threads in it
    const QString name = library.trimmed().isEmpty() ? QStringLiteral("libfbclient.so.2") : library.trimmed();
    std::lock_guard lock(mutex);
    auto found = clients.find(name);
    if (found != clients.end()) return found->second;

    void* handle = dlopen(name.toLocal8Bit().constData(), RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        const char* why = dlerror();
        throw Error("cannot load the database client library " + name.toStdString() + ": " +
                    (why ? why : ""));
    }
    auto getMaster = reinterpret_cast<MasterFn>(dlsym(handle, "fb_get_master_interface"));
    if (!getMaster) {
        throw Error("the library " + name.toStdString() +
                    " is not a Firebird 3 client: fb_get_master_interface is missing");
    }
    if (auto onShutdown = reinterpret_cast<ShutdownCallbackFn>(dlsym(handle, "fb_shutdown_callback"))) {
        ISC_STATUS_ARRAY status = {};
        onShutdown(status, refuse_signal_shutdown, fb_shut_confirmation, nullptr);
    }
    Client client;
    client.master = getMaster();
    client.provider = client.master->getDispatcher();
    client.util = client.master->getUtilInterface();
    return clients.emplace(name, client).first->second;
}

Error toError(const Client& client, const Firebird::IStatus* status) {
    char text[2048];
    client.util->formatStatus(text, sizeof text, const_cast<Firebird::IStatus*>(status));
    std::vector<long> codes;
    int64_t otherTransaction = 0;
    const intptr_t* v = status->getErrors();
    while (v && *v != isc_arg_end) {
        const intptr_t kind = *v++;
        if (kind == isc_arg_gds) {
            codes.push_back(static_cast<long>(*v++));
        } else if (!codes.empty() && codes.back() == isc_concurrent_transaction &&
                   (kind == isc_arg_number || kind == isc_arg_string)) {
            // The engine gives a 64-bit transaction number as text.
            otherTransaction = kind == isc_arg_number
                                   ? static_cast<int64_t>(*v)
                                   : QByteArray(reinterpret_cast<const char*>(*v)).toLongLong();
            ++v;
        } else if (kind == isc_arg_cstring) {
            v += 2;
        } else {
            ++v;
        }
    }
    Error error(text, codes.empty() ? 0 : codes.front());
    error.codes = std::move(codes);
    error.otherTransaction = otherTransaction;
    return error;
}

}  // namespace db::detail
