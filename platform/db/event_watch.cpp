#include "platform/db/event_watch.h"

#include "platform/db/attachment.h"
#include "platform/db/client.h"
#include "platform/db/opening.h"

#include <QtGlobal>

#include <map>
#include <vector>

namespace db {

namespace {

std::atomic<uint64_t>& processCommits() {
    static std::atomic<uint64_t> count{0};
    return count;
}

using EventsHandle = detail::Handle<Firebird::IEvents, detail::ending::Cancel>;

// The event parameter block of one event: the version, the name's length, the name, and the count
// the caller last saw (little-endian); the engine answers at once when its own count differs.
QByteArray eventBlock(const QByteArray& name) {
    QByteArray block;
    block.append(char(1)).append(static_cast<char>(name.size())).append(name).append(4, '\0');
    return block;
}

uint32_t countIn(const QByteArray& block) {
    const auto* at = reinterpret_cast<const unsigned char*>(block.constData()) + block.size() - 4;
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

QString databaseText(const ConnectParams& p) {
    return detail::serverPath(p, p.file);
}

}  // namespace

// What the engine delivers, handed to the watch's thread. The engine may call it from a thread of
// its own at any time until the events are cancelled, so it is counted and it forgets its watch
// (under its own lock) before the watch may go.
struct EventWatch::Listener final : Firebird::IEventCallbackImpl<Listener, Firebird::CheckStatusWrapper> {
    explicit Listener(EventWatch* watch) : owner(watch) {}

    void eventCallbackFunction(unsigned length, const unsigned char* events) override {
        std::lock_guard lock(ownerMutex);
        if (!owner) return;
        {
            std::lock_guard watchLock(owner->mutex_);
            arrived = true;
            // No buffer: the server's event connection broke.
            broken = broken || length == 0 || !events;
            if (length && events) delivered = QByteArray(reinterpret_cast<const char*>(events), length);
        }
        owner->wake_.notify_all();
    }
    void addRef() override { ++refs; }
    int release() override {
        const int left = --refs;
        if (left == 0) delete this;
        return left;
    }
    void forget() {
        std::lock_guard lock(ownerMutex);
        owner = nullptr;
    }

    std::atomic<int> refs{1};
    std::mutex ownerMutex;
    EventWatch* owner;
    // Guarded by the watch's mutex.
    bool arrived = false;
    bool broken = false;
    QByteArray delivered;
};

std::shared_ptr<EventWatch> EventWatch::shared(const ConnectParams& params, const QString& event) {
    static std::mutex mutex;
    static std::map<QString, std::weak_ptr<EventWatch>> watches;
    const QString key = targetKey(params) + QChar(0) + event;
    std::lock_guard lock(mutex);
    if (auto watch = watches[key].lock()) return watch;
    std::erase_if(watches, [](const auto& entry) { return entry.second.expired(); });
    auto watch = std::make_shared<EventWatch>(params, event);
    watches[key] = watch;
    return watch;
}

EventWatch::EventWatch(const ConnectParams& params, const QString& event)
    : params_(params), event_(event), thread_([this] { run(); }) {}

EventWatch::~EventWatch() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

std::optional<uint64_t> EventWatch::changes() const {
    if (state_.load() != State::Listening) return std::nullopt;
    return notices_.load() + starts_.load() + processCommits().load();
}

EventWatch::State EventWatch::state() const {
    return state_.load();
}

uint64_t EventWatch::notices() const {
    return notices_.load();
}

void EventWatch::committed() {
    ++processCommits();
}

void EventWatch::notListening(const QString& why) {
    state_ = State::NotListening;
    std::lock_guard lock(mutex_);
    if (why == lastWhy_) return;
    lastWhy_ = why;
    qWarning("database %s: not listening for event %s, so every reader asks the database itself: %s",
             qUtf8Printable(databaseText(params_)), qUtf8Printable(event_), qUtf8Printable(why));
}

void EventWatch::run() {
    for (;;) {
        bool goOn = true;
        try {
            goOn = listenOnce();
        } catch (const Error& e) {
            notListening(QString::fromStdString(e.what()));
        }
        if (!goOn) return;
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, kCheckEvery, [&] { return stopping_; })) return;
    }
}

bool EventWatch::listenOnce() {
    const detail::Client& client = detail::loadClient(params_.library);
    detail::Attachment a(client, params_);
    Listener* listener = new Listener(this);
    EventsHandle events;
    QByteArray block = eventBlock(event_.toUtf8());
    const QString posting = QStringLiteral(
        "select count(*) as n from rdb$triggers where coalesce(rdb$trigger_inactive, 0) = 0 "
        "and rdb$trigger_source containing 'post_event' "
        "and rdb$trigger_source containing cast(? as varchar(80))");
    const Params quoted{QStringLiteral("'%1'").arg(event_)};
    // Asks the database whether an active trigger posts the event: also the sign that the
    // attachment still answers.
    const auto triggerPosts = [&] {
        int affected = 0;
        return a.run(a.prepare(posting), quoted, a.readTransaction(), affected).rows.at(0).toInt("n") > 0;
    };
    // Cancelling a queued event calls back at once with no buffer (through a server), which is
    // no sign of a broken connection: whatever it left is forgotten.
    const auto cancel = [&] {
        events.reset();
        std::lock_guard lock(mutex_);
        listener->arrived = false;
        listener->broken = false;
        listener->delivered.clear();
    };
    const auto queue = [&] {
        cancel();
        events = detail::call(client, [&](Firebird::ThrowStatusWrapper* st) {
            return EventsHandle(
                client, a.attachment->queEvents(st, listener, static_cast<unsigned>(block.size()),
                                                reinterpret_cast<const unsigned char*>(block.constData())));
        });
    };
    const auto end = [&](bool lost) {
        state_ = State::NotListening;
        if (lost) {
            events.abandon();
            a.drop();
        } else {
            events.reset();
        }
        a.close();
        listener->forget();
        listener->release();
    };

    try {
        for (;;) {
            if (state_.load() != State::Listening) {
                if (triggerPosts()) {
                    queue();
                    ++starts_;
                    state_ = State::Listening;
                    std::lock_guard lock(mutex_);
                    lastWhy_.clear();
                } else {
                    notListening(QStringLiteral("no active trigger posts it"));
                }
            }
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, kCheckEvery, [&] { return stopping_ || listener->arrived; });
            if (stopping_) {
                lock.unlock();
                end(false);
                return false;
            }
            if (listener->arrived) {
                listener->arrived = false;
                if (listener->broken) {
                    lock.unlock();
                    notListening(QStringLiteral("the server's event connection was lost"));
                    end(true);
                    return true;
                }
                QByteArray delivered = std::move(listener->delivered);
                lock.unlock();
                if (delivered.size() == block.size() && countIn(delivered) != countIn(block)) {
                    ++notices_;
                    block = std::move(delivered);
                }
                queue();  // the engine's events are one-shot
            } else {
                lock.unlock();
                // Events that stop coming look like a quiet database: a lost attachment or a
                // dropped trigger shows here within a check.
                if (state_.load() == State::Listening && !triggerPosts()) {
                    notListening(QStringLiteral("no active trigger posts it"));
                    cancel();
                }
            }
        }
    } catch (const Error& e) {
        notListening(QString::fromStdString(e.what()));
        end(e.isConnectionLost());
        return true;
    }
}

}  // namespace db
