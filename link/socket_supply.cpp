#include "link/socket_supply.hpp"

#include <chrono>
#include <optional>

namespace kalto {
namespace {

UdpSocket BoundSocket() {
    UdpSocket s;
    s.Bind(Endpoint{});  // any address, a port the system picks
    return s;
}

}  // namespace

SocketSupply::~SocketSupply() { Clear(); }

void SocketSupply::StartIfIdle() {
    if (running || stopping) return;
    if (worker.joinable()) worker.join();  // one that ended idle: gone already or about to be
    running = true;
    worker = std::thread([this] { Run(); });
}

UdpSocket SocketSupply::Take() {
    {
        std::lock_guard<std::mutex> hold(mutex);
        StartIfIdle();
        if (!stock.empty()) {
            UdpSocket s = std::move(stock.front());
            stock.pop_front();
            // The thread is woken for a batch, not for every socket.
            if (stock.size() <= StockSize / 2) work.notify_all();
            return s;
        }
        work.notify_all();
    }
    return BoundSocket();
}

void SocketSupply::Return(UdpSocket used) {
    std::lock_guard<std::mutex> hold(mutex);
    if (!running) return;  // `used` closes here
    toClose.push_back(std::move(used));
    if (toClose.size() >= StockSize / 2) work.notify_all();
}

void SocketSupply::Clear() {
    std::thread ending;
    {
        std::lock_guard<std::mutex> hold(mutex);
        stopping = true;
        work.notify_all();
        ending = std::move(worker);
    }
    if (ending.joinable()) ending.join();
    std::lock_guard<std::mutex> hold(mutex);
    stock.clear();
    toClose.clear();
    running = false;
    stopping = false;
}

void SocketSupply::Run() {
    std::unique_lock<std::mutex> hold(mutex);
    while (!stopping) {
        if (!toClose.empty() && (toClose.size() >= StockSize / 2 || stock.size() >= StockSize)) {
            UdpSocket done = std::move(toClose.front());
            toClose.pop_front();
            hold.unlock();
            done.Close();
            hold.lock();
            continue;
        }
        if (stock.size() < StockSize) {
            hold.unlock();
            std::optional<UdpSocket> made;
            try {
                made.emplace(BoundSocket());
            } catch (const SocketError&) {
                // The taker makes its own and hears why.
            }
            hold.lock();
            if (!made) break;
            stock.push_back(std::move(*made));
            continue;
        }
        if (work.wait_for(hold, std::chrono::milliseconds(IdleEndMs)) == std::cv_status::timeout) {
            if (toClose.empty()) break;
            // Idle with a few to close: close them now, then end at the next quiet second.
            while (!toClose.empty()) {
                UdpSocket done = std::move(toClose.front());
                toClose.pop_front();
                hold.unlock();
                done.Close();
                hold.lock();
            }
        }
    }
    // Ending idle (or stopped): nothing stays in stock for a later start, whose ports are new.
    stock.clear();
    running = false;
}

}  // namespace kalto
