#pragma once
// The monitoring tick's entry is TForm1::Timer1Timer (monitor/tick.cpp).
//
// What every tick must do, however it is built:
// - set CycleBusy for its whole run (CycleBusyGuard), and return at once when
//   it is already set: a tick lets messages run inside itself;
// - at its end: ZapstartArmed once Measuring was set; Measuring on the first
//   complete tick; Timer1 on again unless Paused; the splash freed (Splash
//   null, main window hidden, MainWindowShown false); CycleBusy cleared and
//   WatchdogCounter 0 as the last steps;
// - when QuitRequested was set while it ran, end the program from its end
//   (TForm1::QuitNow through LbSpeedButton3Click's path), never wait for
//   itself.
