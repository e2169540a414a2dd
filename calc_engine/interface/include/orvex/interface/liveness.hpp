// Whether an object of the object model still exists, for holders that keep a
// pointer to it beyond the object's life (automation wrappers, hosts).
#pragma once

#include <memory>
#include <utility>

namespace Orvex::Spreadsheet::Interface {

// Says whether the object that issued it still exists. Cheap to copy; asking
// it never touches the object.
class LivenessToken {
public:
    LivenessToken() = default;
    bool Alive() const { return !life_.expired(); }

private:
    friend class Liveness;
    explicit LivenessToken(std::weak_ptr<void const> life) : life_(std::move(life)) {}
    std::weak_ptr<void const> life_;
};

// Held by an object: its tokens report it alive until the object ends it (a
// deleted sheet, a removed style) or is destroyed.
class Liveness {
public:
    Liveness() : life_(std::make_shared<char>(0)) {}
    Liveness(Liveness const&) = delete;
    Liveness& operator=(Liveness const&) = delete;

    LivenessToken Token() const { return LivenessToken(life_); }
    void End() { life_.reset(); }

private:
    std::shared_ptr<char> life_;
};

} // namespace Orvex::Spreadsheet::Interface
