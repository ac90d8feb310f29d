#pragma once

inline const char* kSearchName = "chat.search";
