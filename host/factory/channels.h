#pragma once
// Registration of the host's four method channels, in the order the window calls them.
namespace host {

class MainWindow;
class AppDelegate;

void registerApplicationMethodChannel(MainWindow* window, AppDelegate* delegate);  // native_application_factory
void registerAudioMethodChannel(MainWindow* window);                               // native_audio_factory
void registerUsbMethodChannel(MainWindow* window);                                 // native_usb_factory
void registerBackgroundActivityChannel(MainWindow* window);                        // background_activity_factory

}  // namespace host
