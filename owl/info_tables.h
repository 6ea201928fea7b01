// The server's tracker, marker and device lists, described by "table=" and "status="
// texts of words separated by single spaces.
#pragma once

#include <string_view>
#include <vector>

#include "owl/item.h"

namespace OWL {

// Words after "table=devices": "id=hw,id,type,name" starts a device, other words are its options.
void ApplyDeviceTable(const std::vector<std::string_view>& words, std::vector<DeviceInfo>& devices);
// Words after "status=devices": "id=hw,time" starts a device, other words are its status.
void ApplyDeviceStatus(const std::vector<std::string_view>& words, std::vector<DeviceInfo>& devices);
// Words after "table=trackers": "id=tid,type,name" then options; replaces the list.
void ApplyTrackerTable(const std::vector<std::string_view>& words, std::vector<TrackerInfo>& trackers);
// Words after "table=markers": "id=mid,tid,name" then options; replaces the list.
void ApplyMarkerTable(const std::vector<std::string_view>& words, std::vector<MarkerInfo>& markers);

}  // namespace OWL
