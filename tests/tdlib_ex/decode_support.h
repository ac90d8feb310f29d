/*
 * Decodes one JSON text through nlohmann and through simdjson and compares the outcomes. Each path
 * yields a Decoded, and decodeBoth reports any disagreement as a test failure at the calling test
 * while still returning a result to inspect.
 */
#pragma once

#include "tdlib_ex/extensions/convert_extensions.h"
#include "tdlib_ex/td_api.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <string>

namespace td_api::testing {

// What one decoding path made of a JSON text.
struct Decoded {
  // Stays null when decoding throws.
  TdObjectPtr object;
  bool failed = false;
  std::string error;
};

inline Decoded decodeWithNlohmann(const std::string& text) {
  Decoded d;
  try {
    // Only a DecodeError becomes a result; any other exception leaves the helper and fails the
    // test.
    d.object = ConvertExtensions::toTdObject(Json::parse(text));
  } catch (const DecodeError& e) {
    d.failed = true;
    d.error = e.what();
  }
  return d;
}

inline Decoded decodeWithSimdjson(const std::string& text) {
  Decoded d;
  // The parser owns the memory that root points into, so it must outlive the conversion below.
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  EXPECT_EQ(parser.parse(text).get(root), simdjson::SUCCESS) << text;
  try {
    d.object = ConvertExtensions::toTdObject(root);
  } catch (const DecodeError& e) {
    d.failed = true;
    d.error = e.what();
  }
  return d;
}

// Decodes through both receive paths and insists that they agree; returns the nlohmann one.
inline Decoded decodeBoth(const std::string& text) {
  Decoded a = decodeWithNlohmann(text);
  Decoded b = decodeWithSimdjson(text);
  // The error texts of the two paths may differ; they are printed but not compared.
  EXPECT_EQ(a.failed, b.failed) << text << "\n" << a.error << "\n" << b.error;
  EXPECT_EQ(a.object == nullptr, b.object == nullptr) << text;
  if (a.object && b.object) {
    EXPECT_TRUE(a.object->equals(*b.object)) << text;
    EXPECT_EQ(a.object->hashCode(), b.object->hashCode()) << text;
  }
  return a;
}

}  // namespace td_api::testing
