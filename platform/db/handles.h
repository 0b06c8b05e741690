#pragma once
// Owning handles of the Firebird objects this layer holds. Each one ends its object the way the
// API asks (detach, roll back, free, close, cancel) when it goes, and releases it when even that
// fails, so an exception at any point leaves neither an object nor an open transaction behind.

#include "platform/db/client.h"

#include <atomic>
#include <utility>

namespace db::detail {

// Handles alive in the process: a leak shows as a count that does not come back.
int liveHandles();

namespace ending {
std::atomic<int>& liveCount();

// Ends an object with a call that gives it up when it succeeds, or releases it when it fails.
template <class T, class F>
void endOrRelease(const Client& client, T* object, F&& end) noexcept {
    Firebird::CheckStatusWrapper status(client.master->getStatus());
    end(&status, object);
    if (status.getState() & Firebird::IStatus::STATE_ERRORS) object->release();
    status.dispose();
}

struct Release {
    template <class T>
    static void end(const Client&, T* object) noexcept {
        object->release();
    }
    template <class T>
    static void abandon(T* object) noexcept {
        object->release();
    }
};
struct Dispose {
    template <class T>
    static void end(const Client&, T* object) noexcept {
        object->dispose();
    }
    template <class T>
    static void abandon(T* object) noexcept {
        object->dispose();
    }
};
// Objects ended by a call first; the call gives the object up when it succeeds.
struct Detach : Release {
    template <class T>
    static void end(const Client& client, T* object) noexcept {
        endOrRelease(client, object, [](Firebird::CheckStatusWrapper* s, T* o) { o->detach(s); });
    }
};
struct Rollback : Release {
    template <class T>
    static void end(const Client& client, T* object) noexcept {
        endOrRelease(client, object, [](Firebird::CheckStatusWrapper* s, T* o) { o->rollback(s); });
    }
};
struct Free : Release {
    template <class T>
    static void end(const Client& client, T* object) noexcept {
        endOrRelease(client, object, [](Firebird::CheckStatusWrapper* s, T* o) { o->free(s); });
    }
};
struct Close : Release {
    template <class T>
    static void end(const Client& client, T* object) noexcept {
        endOrRelease(client, object, [](Firebird::CheckStatusWrapper* s, T* o) { o->close(s); });
    }
};
struct Cancel : Release {
    template <class T>
    static void end(const Client& client, T* object) noexcept {
        endOrRelease(client, object, [](Firebird::CheckStatusWrapper* s, T* o) { o->cancel(s); });
    }
};
}  // namespace ending

// Owns one object; movable, not copyable. reset() ends it as End says.
template <class T, class End>
class Handle {
  public:
    Handle() = default;
    Handle(const Client& client, T* object) : client_(&client), object_(object) {
        if (object_) ++ending::liveCount();
    }
    Handle(Handle&& other) noexcept
        : client_(other.client_), object_(std::exchange(other.object_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            client_ = other.client_;
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    void reset() noexcept {
        if (T* object = std::exchange(object_, nullptr)) {
            End::end(*client_, object);
            --ending::liveCount();
        }
    }
    // Lets go of an object whose server is gone, without asking the server anything.
    void abandon() noexcept {
        if (T* object = std::exchange(object_, nullptr)) {
            End::abandon(object);
            --ending::liveCount();
        }
    }

  protected:
    // Runs a call that gives the object up when it succeeds (commit, detach, free, close); when
    // it throws, the handle still owns the object and ends it as usual.
    template <class F>
    void finish(F&& f) {
        call(*client_, [&](Firebird::ThrowStatusWrapper* st) { f(st, object_); });
        object_ = nullptr;
        --ending::liveCount();
    }

  private:
    const Client* client_ = nullptr;
    T* object_ = nullptr;
};

template <class T>
using Ref = Handle<T, ending::Release>;  // metadata and its builder
using XpbBuilder = Handle<Firebird::IXpbBuilder, ending::Dispose>;

class AttachmentHandle : public Handle<Firebird::IAttachment, ending::Detach> {
  public:
    using Handle::Handle;
    void detach() {
        finish([](Firebird::ThrowStatusWrapper* st, Firebird::IAttachment* a) { a->detach(st); });
    }
};

// Rolls back when it goes while still active.
class TransactionHandle : public Handle<Firebird::ITransaction, ending::Rollback> {
  public:
    using Handle::Handle;
    void commit() {
        finish([](Firebird::ThrowStatusWrapper* st, Firebird::ITransaction* t) { t->commit(st); });
    }
    void rollback() {
        finish([](Firebird::ThrowStatusWrapper* st, Firebird::ITransaction* t) { t->rollback(st); });
    }
};

class StatementHandle : public Handle<Firebird::IStatement, ending::Free> {
  public:
    using Handle::Handle;
};

class CursorHandle : public Handle<Firebird::IResultSet, ending::Close> {
  public:
    using Handle::Handle;
    void close() {
        finish([](Firebird::ThrowStatusWrapper* st, Firebird::IResultSet* r) { r->close(st); });
    }
};

// A blob not closed is cancelled: a new one is thrown away, a read one let go.
class BlobHandle : public Handle<Firebird::IBlob, ending::Cancel> {
  public:
    using Handle::Handle;
    void close() {
        finish([](Firebird::ThrowStatusWrapper* st, Firebird::IBlob* b) { b->close(st); });
    }
};

}  // namespace db::detail
