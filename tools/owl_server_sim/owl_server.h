// The OWL server simulator: a loopback PhaseSpace server speaking the OWL wire format
// from the server side, with injectable faults for tests.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "owl/item.h"
#include "tools/owl_server_sim/motion_script.h"

namespace qarnix::owlsim {

struct ServerConfig {
    int portIndex = 0;                    // TCP 8000 + N; broadcasts to 8500 + N
    std::string bindAddress = "127.0.0.1";
    bool discovery = false;               // answer discovery broadcasts on UDP 8998 (any address)
    size_t discoveryReplySize = 0;        // pad each discovery reply to this many bytes (0: as is)
    bool autoStream = true;               // frames from the motion script at the requested frequency
    MotionScript script;
    std::vector<OWL::DeviceInfo> devices; // device table; empty: one device per camera
    std::string nameTable;                // name table text; empty: the full vocabulary
};

// Faults a message can carry.
enum class Corruption {
    Checksum,   // header bytes that do not sum to zero
    Truncated,  // the payload cut short (on TCP the connection then closes mid-message)
    Oversized,  // a size far beyond anything the client accepts
};

// A command as the server received it.
struct ReceivedCommand {
    std::string name;
    std::string text;
    std::vector<float> floats;
};

class OwlServer {
public:
    explicit OwlServer(ServerConfig config);
    ~OwlServer();
    OwlServer(const OwlServer&) = delete;
    OwlServer& operator=(const OwlServer&) = delete;

    bool Start(std::string& error);
    void Stop();
    int PortIndex() const { return config_.portIndex; }

    // Faults and controls; safe from any thread.
    void SetRefuseSlave(bool refuse);
    void SetFatalOnInitialize(bool fatal);
    void SetSilentOpen(bool silent);       // accept and send the tables, but never say "opened"
    void SetHoldReplies(bool hold);        // keep initialize/done replies until released
    void SetAutoStream(bool enabled);
    void SetInputs(std::vector<OWL::Input> inputs);
    void SetRigidCondition(uint32_t trackerId, float cond);

    // To every connected client.
    void SendFrame(int64_t time, const std::vector<OWL::Rigid>& rigids, const std::vector<OWL::Input>& inputs = {});
    void SendTcp(const std::vector<uint8_t>& bytes);
    void SendUdp(const std::vector<uint8_t>& datagram);
    void SendBroadcast(const std::vector<uint8_t>& datagram);
    void SendError(bool fatal, const std::string& text);
    void DropConnections();
    // One "options" text message with the fault, by TCP or to the clients' UDP sockets.
    void SendCorrupt(Corruption corruption, bool udp);
    void SendHello();                      // the tables and "opened", as on accept

    std::vector<ReceivedCommand> Commands() const;
    std::vector<std::string> DiscoveryRequests() const;
    size_t ClientCount() const;
    size_t InitializedCount() const;
    uint64_t FramesStreamed() const;  // frames of the motion script sent so far
    // Waits (bounded) until the condition holds; true when it did.
    bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout =
                                                                    std::chrono::milliseconds(5000)) const;
    bool WaitForCommand(const std::string& name, size_t count = 1) const;

private:
    struct Tracker {
        std::string type;
        std::string name;
        std::string options;
    };
    struct Client {
        int fd = -1;
        sockaddr_in peer{};
        std::vector<uint8_t> in;
        bool initialized = false;
        int streaming = 0;
        int slave = 0;
        std::vector<std::vector<uint8_t>> held;
    };

    void Run();
    void Accept();
    void ReadClient(Client& c);
    void AnswerDiscovery();
    void Handle(Client& c, uint16_t id, uint8_t type, const uint8_t* payload, uint32_t size);
    void HandleInitialize(Client& c, const std::string& text);
    void HandleDone(Client& c);
    void HandleTracker(const std::string& name, const std::string& text);
    void SendReply(Client& c, std::vector<uint8_t> bytes);
    void SendStreamed(Client& c, const std::vector<uint8_t>& frame);
    void StreamFrame();
    bool SendAll(Client& c, const std::vector<uint8_t>& bytes);
    void DropClosed();
    std::vector<uint8_t> TrackerTables() const;
    std::vector<uint8_t> DeviceTables() const;
    std::vector<uint8_t> TableMessages() const;
    std::vector<uint8_t> HelloMessages() const;
    int64_t NowMs() const;

    ServerConfig config_;
    mutable std::mutex mu_;
    std::vector<std::unique_ptr<Client>> clients_;
    std::map<uint32_t, Tracker> trackers_;
    std::vector<ReceivedCommand> commands_;
    std::vector<std::string> discoveryRequests_;
    std::vector<OWL::Input> inputs_;
    std::map<uint32_t, float> conditions_;
    float frequency_;
    bool refuseSlave_ = false;
    bool fatalOnInitialize_ = false;
    bool silentOpen_ = false;
    bool holdReplies_ = false;
    bool autoStream_;

    int listenFd_ = -1;
    int udpFd_ = -1;
    int discoveryFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> framesStreamed_{0};
    std::thread thread_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace qarnix::owlsim
