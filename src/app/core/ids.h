#pragma once

#include <QHashFunctions>

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace norvel {

// A number TDLib names one kind of object by, as a type of its own: a chat id cannot be passed
// where a message id is expected, nor a bare number where either is, nor one read back as a
// number without value(). A trivially copyable value the size of its number; made explicitly
// from an integer type whose every value it can hold (never narrowing, never from bool or a
// floating-point number); compared and ordered by the number, and hashed by it for std::map,
// std::unordered_map and QHash keys. A default-made id holds 0, which TDLib gives no object.
// Tag only tells the kinds apart.
template <class Tag, std::signed_integral Rep>
class TypedId {
 public:
  using Value = Rep;

  constexpr TypedId() noexcept = default;
  template <std::integral T>
  requires(!std::same_as<T, bool> && std::in_range<Rep>(std::numeric_limits<T>::min()) &&
           std::in_range<Rep>(std::numeric_limits<T>::max())) constexpr explicit TypedId(T value) noexcept
      : value_(value) {}

  constexpr Rep value() const noexcept { return value_; }

  friend constexpr bool operator==(const TypedId&, const TypedId&) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(const TypedId&, const TypedId&) noexcept = default;

  friend constexpr std::size_t qHash(TypedId id, std::size_t seed = 0) noexcept {
    return QT_PREPEND_NAMESPACE(qHash)(id.value_, seed);
  }

 private:
  Rep value_ = 0;
};

// TDLib's int53 ids of chats, messages and users, and its int32 ids of files.
using ChatId = TypedId<struct ChatIdTag, std::int64_t>;
using MessageId = TypedId<struct MessageIdTag, std::int64_t>;
using UserId = TypedId<struct UserIdTag, std::int64_t>;
using FileId = TypedId<struct FileIdTag, std::int32_t>;

// The FileId of a file id as the object model holds it: the model keeps TDLib's int32 fields
// in std::int64_t, so a file id read from an object narrows here, by name, and nowhere else.
constexpr FileId fileIdOf(std::int64_t modelValue) noexcept { return FileId(static_cast<std::int32_t>(modelValue)); }

// The ids of a list of the object model's int53 numbers (a message's or a chat's), in order.
template <class Id>
requires std::same_as<typename Id::Value, std::int64_t> std::vector<Id> idsOf(
    const std::vector<std::int64_t>& modelValues) {
  std::vector<Id> ids;
  ids.reserve(modelValues.size());
  for (const std::int64_t value : modelValues) ids.push_back(Id(value));
  return ids;
}

// The numbers of a list of int53 ids, in order, for a request that takes them.
template <class Id>
requires std::same_as<typename Id::Value, std::int64_t> std::vector<std::int64_t> valuesOf(const std::vector<Id>& ids) {
  std::vector<std::int64_t> values;
  values.reserve(ids.size());
  for (const Id id : ids) values.push_back(id.value());
  return values;
}

// Whether T is one of the typed ids above.
template <class T>
inline constexpr bool isTypedId = false;
template <class Tag, std::signed_integral Rep>
inline constexpr bool isTypedId<TypedId<Tag, Rep>> = true;

namespace ids_detail {
// Whether neither of two types converts to the other or can be made from it.
template <class A, class B>
inline constexpr bool apart = !std::is_convertible_v<A, B> && !std::is_convertible_v<B, A> &&
                              !std::is_constructible_v<A, B> && !std::is_constructible_v<B, A>;
// Whether an id and a number meet only through the id's constructor and value().
template <class Id, class Number>
inline constexpr bool explicitOnly =
    !std::is_convertible_v<Number, Id> && !std::is_convertible_v<Id, Number> && !std::is_constructible_v<Number, Id>;
}  // namespace ids_detail

static_assert(ids_detail::apart<ChatId, MessageId> && ids_detail::apart<ChatId, UserId> &&
              ids_detail::apart<ChatId, FileId> && ids_detail::apart<MessageId, UserId> &&
              ids_detail::apart<MessageId, FileId> && ids_detail::apart<UserId, FileId>);
static_assert(ids_detail::explicitOnly<ChatId, std::int64_t> && ids_detail::explicitOnly<ChatId, int> &&
              ids_detail::explicitOnly<MessageId, std::int64_t> && ids_detail::explicitOnly<UserId, std::int64_t> &&
              ids_detail::explicitOnly<FileId, std::int32_t> && ids_detail::explicitOnly<FileId, std::int64_t>);
static_assert(std::is_constructible_v<ChatId, std::int64_t> && std::is_constructible_v<ChatId, int> &&
              std::is_constructible_v<ChatId, std::uint32_t> && std::is_constructible_v<FileId, std::int32_t>);
static_assert(!std::is_constructible_v<FileId, std::int64_t> && !std::is_constructible_v<ChatId, std::uint64_t> &&
              !std::is_constructible_v<ChatId, bool> && !std::is_constructible_v<ChatId, double>);
static_assert(std::is_trivially_copyable_v<ChatId> && sizeof(ChatId) == sizeof(std::int64_t));
static_assert(std::is_trivially_copyable_v<FileId> && sizeof(FileId) == sizeof(std::int32_t));

}  // namespace norvel

template <class Tag, std::signed_integral Rep>
struct std::hash<norvel::TypedId<Tag, Rep>> {
  std::size_t operator()(norvel::TypedId<Tag, Rep> id) const noexcept { return std::hash<Rep>{}(id.value()); }
};
