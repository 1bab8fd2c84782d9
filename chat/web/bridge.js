// SPDX-License-Identifier: GPL-3.0-or-later
//
// The page's link to the program: the object "objectChannel" of the web
// channel, and the page's own texts. Loaded first; the other scripts of the
// page share the namespace window.TssChat made here.

'use strict';

(function (C) {
    // The page's own words. The program replaces them with the texts of its
    // language (setPageTexts) as soon as the page is ready.
    C.TEXT = {
        today: 'Today',
        yesterday: 'Yesterday',
        you: 'You',
        sending: 'Sending…',
        sent: 'Sent',
        notSent: 'Not sent',
        waiting: 'Waiting for network',
        retry: 'Retry',
        retryLabel: 'Retry sending: ',
        newMessages: 'New messages',
        helpfulQuestion: 'Was this answer helpful?',
        helpful: 'Helpful',
        notHelpful: 'Not helpful',
        thanks: 'Thanks for your feedback',
        connectingAgent: 'Connecting you to an agent…',
        openFile: 'Open file ',
        imageFrom: 'Image from ',
        suggested: 'Suggested questions',
        online: 'Online',
        downloading: 'Downloading…',
        downloadFailed: 'Download failed',
        connecting: 'Connecting to support…',
        conversation: 'Conversation',
        title: 'Online Support',
        typing: 'Waiting for a reply from %1…',
        waitedFor: 'Waiting for an agent: %1',
        leaveTicket: 'Leave a message on Consults',
        showMore: 'Show the whole message',
        agentJoined: '%1 joined the conversation',
        messageFailed: 'Message not sent',
    };

    // The object the program registered; calls made before the channel is up
    // wait in a queue. Tests may swap the whole bridge (window.chatBridge).
    let bridge = null;
    const pending = [];

    C.callBridge = function (name, ...args) {
        if (bridge && typeof bridge[name] === 'function') {
            bridge[name](...args);
        } else {
            pending.push([name, args]);
        }
    };

    function useBridge(object) {
        bridge = object;
        bridge.registerFinish();
        while (pending.length) {
            const [name, args] = pending.shift();
            C.callBridge(name, ...args);
        }
        bridge.jsLoadfinish();
    }

    let started = false;
    C.connectChannel = function () {
        if (bridge || started)
            return;
        if (typeof qt === 'undefined' || !qt.webChannelTransport || typeof QWebChannel === 'undefined')
            return;
        started = true;
        new QWebChannel(qt.webChannelTransport, function (channel) {
            useBridge(channel.objects.objectChannel);
        });
    };

    window.chatBridge = {
        use: useBridge,
        get connected() { return bridge !== null; },
    };
})(window.TssChat = window.TssChat || {});
