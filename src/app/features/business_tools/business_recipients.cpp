/*
 * Makes an edited copy of a recipients' selection by assigning through a pointer to member,
 * leaving the selection passed in unchanged.
 */
#include "app/features/business_tools/business_recipients.h"

#include "tdlib_ex/td_api.h"

namespace norvel {

std::shared_ptr<const td_api::BusinessRecipients> withRecipientFlag(const td_api::BusinessRecipients& recipients,
                                                                    RecipientFlag flag, bool on) {
  auto copy = std::make_shared<td_api::BusinessRecipients>(recipients);
  (*copy).*flag = on;
  return copy;
}

}  // namespace norvel
