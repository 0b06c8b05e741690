#include "session_registry.h"

#include <QRandomGenerator>

#include <algorithm>

namespace web::detail {

namespace {

std::string newSessionId() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (quint32 w : words) {
        for (int shift = 28; shift >= 0; shift -= 4) id += hex[(w >> shift) & 0xf];
    }
    return id;
}

}  // namespace

SessionRegistry::SessionRegistry(PageLimits limits) : limits_(std::move(limits)) {
    if (!limits_.clock) limits_.clock = [] { return Clock::now(); };
}

std::optional<std::string> SessionRegistry::reservePage(const std::string& address) {
    const auto now = limits_.clock();
    std::lock_guard lock(mutex_);
    if (!takePageAllowance(address, now))
        return "too many new pages from this address; try again in a moment";
    auto countOf = [&](const std::string& only) {
        std::size_t n = 0;
        for (const auto& [id, s] : sessions_) n += s->address == only;
        return n;
    };
    const std::string full = "the server holds as many pages as it may";
    std::size_t& startingHere = startingByAddress_[address];
    while (countOf(address) + startingHere >= limits_.maxSessionsPerAddress) {
        if (!endOneFor(address, &address, now)) {
            if (startingHere == 0) startingByAddress_.erase(address);
            return full;
        }
    }
    while (sessions_.size() + starting_ >= limits_.maxSessions) {
        if (!endOneFor(address, nullptr, now)) {
            if (startingHere == 0) startingByAddress_.erase(address);
            return full;
        }
    }
    ++startingHere;
    ++starting_;
    return std::nullopt;
}

// A page that has not signed in gives way: first the least recently used one out of use (it made
// no request since it was loaded, or none for a while), of the address or of any. For the total,
// with none out of use, the least recently used page of an address that holds at least two pages
// more than the new page's address: a flood from a few addresses gives way before a page typing
// at its user window does.
bool SessionRegistry::endOneFor(const std::string& address, const std::string* only, Clock::time_point now) {
    std::unordered_map<std::string, std::size_t> byAddress;
    for (const auto& [id, s] : sessions_) ++byAddress[s->address];
    const auto startingThere = startingByAddress_.find(address);
    const std::size_t mine =
        byAddress[address] + (startingThere == startingByAddress_.end() ? 0 : startingThere->second);
    auto stale = sessions_.end(), overShare = sessions_.end();
    for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
        const Session& s = *it->second;
        if ((only && s.address != *only) || !s.form || s.form->signedIn()) continue;
        const auto seen = s.lastSeen.load();
        auto older = [&](auto other) {
            return other == sessions_.end() || seen < other->second->lastSeen.load();
        };
        if (!s.used || now - seen >= limits_.pageInUse) {
            if (older(stale)) stale = it;
        } else if (!only && byAddress[s.address] >= mine + 2) {
            if (overShare == sessions_.end() ||
                byAddress[s.address] > byAddress[overShare->second->address] ||
                (byAddress[s.address] == byAddress[overShare->second->address] && older(overShare)))
                overShare = it;
        }
    }
    auto victim = stale != sessions_.end() ? stale : overShare;
    if (victim == sessions_.end()) return false;
    endSession(victim->second);
    sessions_.erase(victim);
    return true;
}

// A page allowance per address, filled again at one page per interval up to the burst.
bool SessionRegistry::takePageAllowance(const std::string& address, Clock::time_point now) {
    const double burst = static_cast<double>(std::max<std::size_t>(limits_.pageBurst, 1));
    const double interval = std::chrono::duration<double>(limits_.pageInterval).count();
    auto [it, added] = pageAllowances_.try_emplace(address, PageAllowance{burst, now});
    PageAllowance& a = it->second;
    if (!added && interval > 0)
        a.pages = std::min(burst, a.pages + std::chrono::duration<double>(now - a.at).count() / interval);
    else if (!added)
        a.pages = burst;
    a.at = now;
    if (a.pages < 1) return false;
    a.pages -= 1;
    return true;
}

void SessionRegistry::releasePage(const std::string& address) {
    --starting_;
    if (auto it = startingByAddress_.find(address); it != startingByAddress_.end() && --it->second == 0)
        startingByAddress_.erase(it);
}

void SessionRegistry::giveUpPage(const std::string& address) {
    std::lock_guard lock(mutex_);
    releasePage(address);
}

std::shared_ptr<Session> SessionRegistry::keepPage(const std::string& address,
                                                   boost::asio::thread_pool::executor_type pool,
                                                   std::unique_ptr<Form> form) {
    std::shared_ptr<Session> session;
    try {
        session = std::make_shared<Session>(newSessionId(), address, std::move(pool), std::move(form),
                                            limits_.clock());
    } catch (...) {
        giveUpPage(address);
        throw;
    }
    {
        std::lock_guard lock(mutex_);
        releasePage(address);
        if (!closed_) {
            sessions_[session->id] = session;
            return session;
        }
    }
    session->queue->submit([session](bool) { session->form.reset(); }, false);
    return nullptr;
}

std::shared_ptr<Session> SessionRegistry::find(const std::string& id, const std::string& address) {
    const auto now = limits_.clock();
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return nullptr;
    auto s = it->second;
    // An id seen by another machine is of no use there; a browser whose address changed loads
    // the page again.
    if (s->address != address) return nullptr;
    if (expired(*s, now)) {
        sessions_.erase(it);
        endSession(s);
        return nullptr;
    }
    s->lastSeen = now;
    s->used = true;
    return s;
}

// The form ends in the session's queue: after any request still queued for it, on a worker.
void SessionRegistry::endSession(const std::shared_ptr<Session>& s) {
    s->ended = true;
    s->queue->submit([s](bool) { s->form.reset(); }, false);
}

void SessionRegistry::sweep() {
    const auto now = limits_.clock();
    std::lock_guard lock(mutex_);
    // An address whose allowance has filled again is as good as a new one.
    const auto refill = limits_.pageInterval * static_cast<long>(std::max<std::size_t>(limits_.pageBurst, 1));
    std::erase_if(pageAllowances_, [&](const auto& entry) { return now - entry.second.at >= refill; });
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        if (expired(*it->second, now)) {
            endSession(it->second);
            it = sessions_.erase(it);
        } else {
            ++it;
        }
    }
}

Clock::duration SessionRegistry::sweepPeriod() const {
    const auto period = std::chrono::duration_cast<Clock::duration>(limits_.sessionTimeout) / 4;
    return std::clamp<Clock::duration>(period, std::chrono::milliseconds(100), std::chrono::seconds(15));
}

void SessionRegistry::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (auto& [id, s] : sessions_) endSession(s);
    sessions_.clear();
}

std::size_t SessionRegistry::size() const {
    std::lock_guard lock(mutex_);
    return sessions_.size();
}

}  // namespace web::detail
