/*
 * Plays the host end of the library's method channels: it opens three MethodChannels on the host
 * side of one Messenger, installs the app side through HostChannels::install, and answers every
 * incoming call with one shared handler. The handler records the call and a count for its method,
 * then replies with the entry in answers for that method if one is set, otherwise success(true).
 * send calls the library in the other direction and counts its reply under "<method>-replied", so
 * tests can wait on traffic both ways through count.
 */
#pragma once
// A stand-in for the host: answers the library's calls on the four channels and records them.
#include <QObject>
#include <map>

#include "channel/method_channel.h"
#include "temp_home.h"
#include "utils/host_channels.h"

struct FakeHost {
    QObject context;
    // Members are built in declaration order, so context exists before messenger, and messenger
    // before the channels made from its host side.
    channel::Messenger messenger{&context};
    channel::MethodChannel application{messenger.hostSide(), "native_application_factory"};
    channel::MethodChannel audio{messenger.hostSide(), "native_audio_factory"};
    channel::MethodChannel background{messenger.hostSide(), "background_activity_factory"};
    std::vector<channel::MethodCall> calls;
    std::map<std::string, int> counts;
    std::map<std::string, channel::MethodReply> answers;  // by method; default success(true)

    FakeHost() {
        app::HostChannels::install(&messenger.appSide());
        auto record = [this](const channel::MethodCall& call, const channel::MethodResult& result) {
            calls.push_back(call);
            ++counts[call.method];
            auto it = answers.find(call.method);
            channel::MethodReply reply = it != answers.end() ? it->second : channel::MethodReply::success(true);
            // An Error reply passes on its code and message; any kind that is neither Success nor
            // Error answers notImplemented.
            if (reply.kind == channel::MethodReply::Kind::Success)
                result.success(reply.value);
            else if (reply.kind == channel::MethodReply::Kind::Error)
                result.error(reply.errorCode, reply.errorMessage);
            else
                result.notImplemented();
        };
        application.setMethodCallHandler(record);
        audio.setMethodCallHandler(record);
        background.setMethodCallHandler(record);
    }
    int count(const std::string& method) const {
        auto it = counts.find(method);
        return it == counts.end() ? 0 : it->second;
    }
    // Sends a host call to the library; the reply is counted as "<method>-replied".
    void send(const std::string& method) {
        // No arguments are sent; only the arrival of the reply counts, whatever it holds.
        application.invokeMethod(method, {},
                                 [this, method](const channel::MethodReply&) { ++counts[method + "-replied"]; });
    }
};
