#pragma once
// The monitoring tick's entry is TForm1::Timer1Timer (monitor/tick.cpp).
//
// What every tick must do, however it is built:
// - set CycleBusy for its whole run, and return at once when it is already
//   set: a tick lets messages run inside itself (TForm1::PumpMessages);
// - at its end (TForm1::FinishTick): ZapstartArmed once Measuring was set;
//   Measuring on the first complete tick; Timer1 on again unless Paused; the
//   splash freed (Splash null, main window hidden, MainWindowShown false);
//   CycleBusy cleared and WatchdogCounter 0 as the last steps;
// - a tick that does not reach its end (an exception) still clears CycleBusy
//   and switches Timer1 on unless Paused, and the exception is logged;
// - when QuitRequested was set while it ran, end the program from its end
//   (TForm1::QuitNow through LbSpeedButton3Click's path), never wait for
//   itself.
//
// Its phases, in order, each in a file of its own in monitor/:
//   entry, watchdog, guards                     tick.cpp (RunTick)
//   snapshot, names, icons, times, sums         tick_head.cpp (SampleProcesses)
//   rule pass: exact rule of each entry         tick_head.cpp (RulePass)
//     and the rest for each entry               new_process.cpp (NewProcessFlow)
//   the tick's totals (and pacing)              tick_sums.cpp, timer_pacing.cpp
//   ended rows of the process list              ended_rows.cpp
//   spreading over the processors               spreading.cpp
//   new and refreshed rows, sorting             process_list.cpp
//   exchange with the responsiveness thread     resp_exchange.cpp
//   prohibitions (and the selected graph)       prohibition.cpp, process_graph.cpp
//   our own process to HIGH                     tick.cpp
//   game mode, or else the tuning pass          game_mode.cpp, tuning.cpp
//   end of the tick, "General System Info"      tick_tail.cpp, system_info_labels.cpp
