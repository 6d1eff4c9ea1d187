// The update check's decisions without a window: the query address, the answer, the setup
// switches and the address rule of every download.
#pragma once
