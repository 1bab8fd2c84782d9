// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWebChannel;

/*
 * Stops the web channel's idle poll once the page is connected.
 *
 * The channel's publisher batches property changes for the page: from the
 * moment the page reports itself idle (right after it connects) it runs a
 * 50 ms timer for as long as the page lives, whether or not anything
 * changed, and so wakes the program twenty times a second. The chat bridge
 * has no properties that change: the page reaches the program through its
 * slots, and signals go out at once without that timer. So, at the timer's
 * first tick (the page is idle by then), property updates are blocked,
 * which stops the timer for good; a page loaded again finds the client
 * still idle and starts no new one.
 *
 * Should an object on the channel ever have a property with a change
 * signal, the timer is left alone: the page would wait for its updates.
 * With a Qt whose channel has no such publisher this does nothing.
 */
void quietenWebChannel(QWebChannel *channel);
