#pragma once
// Launch links: the link that opened the app (a phone's deep link or referral link; on the
// desktop the command line's --link) and the link-activated event, raised when a link reaches
// the app while it runs. The platform layer of each target provides the one instance; game code
// reads the launch link and listens to the event.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class LaunchLinks {
public:
    using Handler = std::function<void(const std::string& url)>;

    // Ends its subscription when destroyed (or on Disconnect). Move-only.
    class Connection {
    public:
        Connection() = default;
        Connection(Connection&& other) noexcept;
        Connection& operator=(Connection&& other) noexcept;
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        ~Connection() { Disconnect(); }
        void Disconnect();
        bool Connected() const;

    private:
        friend class LaunchLinks;
        struct Slot;
        Connection(std::weak_ptr<std::vector<std::shared_ptr<Slot>>> slots, std::shared_ptr<Slot> slot);
        std::weak_ptr<std::vector<std::shared_ptr<Slot>>> _slots;
        std::weak_ptr<Slot> _slot;
    };

    virtual ~LaunchLinks() = default;

    // The link the app was opened with; empty when it was started plainly.
    virtual std::string LaunchLink() const = 0;

    // Subscribes to the link-activated event. Handlers run in subscription order on the thread
    // that raises it (the main thread).
    [[nodiscard]] Connection OnLinkActivated(Handler handler);
    // Raised by the platform when a link reaches the running app.
    void RaiseLinkActivated(const std::string& url);

private:
    std::shared_ptr<std::vector<std::shared_ptr<Connection::Slot>>> _slots =
        std::make_shared<std::vector<std::shared_ptr<Connection::Slot>>>();
};

// The instance of this target; null until the platform layer sets it (it keeps ownership).
LaunchLinks* Links();
void SetLinks(LaunchLinks* links);

}  // namespace Platform
