#pragma once
// Binding capture: the controls menu assigns a key or a joystick axis to a control by pressing or
// moving it. While a capture runs, every axis of every joystick is watched from where it rested
// when the capture started. An axis wins when it has moved more than half of its half-range from
// rest and has then been held for a quarter of a second; it is calibrated so that it reads 0 near
// rest and 1 near the furthest point reached, whichever way it was moved. Otherwise the first key
// pressed is bound once nothing has moved for a quarter of a second after it. Esc cancels and
// leaves the old binding.
//
// Times are the main loop's global clock in seconds, handed in by the caller.
#include "ui/controls.h"

// Starts capturing a binding for the record: forgets any captured key and opens every axis.
void capture_start(ControlRecord& record, double now);
// A key or button pressed while capturing. Esc (its key or its character) cancels; a code without a
// name is ignored; the first other key becomes the captured key.
void capture_key(int code, double now);
// Ends the capture without binding anything and closes the watched axes.
void capture_cancel();
// Once per tick while capturing: follows the axes and binds when an axis or a key has won. True
// when the record was bound this tick (the capture has then ended).
bool capture_run(double now);
bool capture_active();
// The record being captured, null when idle.
const ControlRecord* capture_record();
// Back to idle, forgetting the watched axes without closing them (tests, after an input reset).
void capture_reset();
