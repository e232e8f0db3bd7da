#pragma once
// The build identification: logged at start and shown on the title screen.
constexpr const char k_build_id[] = "2016-10-30-1317 snapshot";
