#pragma once

// Resource identifiers of velq.exe.
#define IDI_APP_ICON 101
