#pragma once

#include "tdlib_ex/td_object.h"

#include <string_view>

namespace norvel {

// The one check every numbered request of a TdClient passes before TDLib sees it (the client
// asks it from TdClient::send and sendJson, on the UI thread). The owner of the client installs
// it with TdClient::setGate and keeps it alive while it is installed.
//
// intercept gets the request's TDLib type name and its JSON form as it would be sent (without
// "@extra"). Nothing: the request goes to TDLib. An object: the request is kept back and its
// caller gets that object as the answer, at once; a TdError fails the request with a
// TdException of its code and message. intercept must not throw.
class TdSendGate {
 public:
  virtual ~TdSendGate() = default;
  virtual td_api::TdObjectPtr intercept(std::string_view type, const td_api::Json& request) = 0;
};

}  // namespace norvel
