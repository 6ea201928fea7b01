// An XrInstance: what the application asked for at creation, its semantic paths, its events,
// and the objects it owns (the session, the action sets).
#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <openxr/openxr.h>

#include "openxr/event_queue.h"
#include "openxr/handles.h"
#include "openxr/path_table.h"

namespace qarnix::openxr {

class Session;
class ActionSet;

class Instance : public HandleObject {
public:
    static constexpr HandleKind kHandleKind = HandleKind::Instance;

    Instance(std::string applicationName, std::set<std::string> extensions);
    ~Instance() override;

    const std::string& ApplicationName() const { return applicationName_; }
    bool HasExtension(const std::string& name) const { return extensions_.count(name) != 0; }
    PathTable& Paths() { return paths_; }
    EventQueue& Events() { return events_; }

    // The system the application asked for with xrGetSystem; 0 until then.
    XrSystemId System() const { return systemId_; }
    void SetSystem(XrSystemId id) { systemId_ = id; }
    bool GraphicsRequirementsQueried() const { return graphicsRequirementsQueried_; }
    void SetGraphicsRequirementsQueried() { graphicsRequirementsQueried_ = true; }

    Session* CurrentSession() const { return session_.get(); }
    void AdoptSession(std::unique_ptr<Session> session);
    void DestroySession();

    std::vector<std::unique_ptr<ActionSet>>& ActionSets() { return actionSets_; }
    // Whether the application suggested bindings for the runtime's interaction profile.
    bool HasSuggestedBindings() const { return suggestedBindings_; }
    void SetSuggestedBindings() { suggestedBindings_ = true; }

private:
    std::string applicationName_;
    std::set<std::string> extensions_;
    PathTable paths_;
    EventQueue events_;
    XrSystemId systemId_ = 0;
    bool graphicsRequirementsQueried_ = false;
    bool suggestedBindings_ = false;
    std::vector<std::unique_ptr<ActionSet>> actionSets_;
    std::unique_ptr<Session> session_;  // destroyed first: its spaces may name actions
};

}  // namespace qarnix::openxr
