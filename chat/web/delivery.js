// SPDX-License-Identifier: GPL-3.0-or-later
//
// What became of the messages the user sent (sending, sent, waiting for the
// network, not sent with its retry), and the row that says an answer is on
// its way. The program decides when a message has failed; the page keeps no
// clock of its own for that.

'use strict';

(function (C) {
    // The reply row goes by itself if nothing comes for this long.
    const REPLY_ROW_MS = 60000;

    const node = C.node;
    const str = C.str;

    C.setDelivery = function (item, status, text) {
        let line = item.querySelector('.delivery');
        if (!line) {
            line = node('div', 'delivery');
            item.appendChild(line);
        }
        line.textContent = '';
        line.removeAttribute('role');
        item.classList.remove('sending', 'sent', 'failed', 'waiting');
        item.classList.add(status);
        if (status === 'sending') {
            line.appendChild(node('span', 'delivery-text', C.TEXT.sending));
        } else if (status === 'sent') {
            line.appendChild(node('span', 'delivery-text', C.TEXT.sent));
        } else if (status === 'waiting') {
            line.appendChild(node('span', 'delivery-text', str(text) || C.TEXT.waiting));
        } else {
            // A failure the user must act on is the one thing said at once.
            line.setAttribute('role', 'alert');
            line.appendChild(node('span', 'delivery-text', C.TEXT.notSent));
            const bubble = item.querySelector('.bubble');
            const words = bubble ? C.sourceText(bubble).replace(/\s+/g, ' ').trim() : '';
            const retry = node('button', 'retry', C.TEXT.retry);
            retry.type = 'button';
            retry.setAttribute('aria-label', C.TEXT.retryLabel + C.shortName(words || str(item.dataset.id), 40));
            retry.addEventListener('click', function () { C.retry(item); });
            line.appendChild(retry);
        }
    };

    C.trackOutgoing = function (item, record) {
        const id = str(record.messageId);
        if (!id)
            return;
        C.setDelivery(item, 'sending');
        C.state.outgoing.set(id, { item: item });
    };

    // The message goes again under its own id and stays where it was typed.
    C.retry = function (item) {
        const id = item.dataset.id;
        C.setDelivery(item, 'sending');
        C.callBridge('retryMessage', id);
    };

    C.updateDelivery = function (status) {
        const id = str(status.messageId);
        const entry = C.state.outgoing.get(id);
        if (!entry)
            return;
        const s = str(status.status);
        if (s === 'success') {
            C.setDelivery(entry.item, 'sent');
            C.state.outgoing.delete(id);
            C.showReplyRow();
        } else if (s === 'waiting') {
            C.setDelivery(entry.item, 'waiting', status.text);
        } else if (s === 'sending') {
            C.setDelivery(entry.item, 'sending');
        } else {
            C.setDelivery(entry.item, 'failed');
        }
    };

    // --- the reply row ------------------------------------------------------------------
    // "… is replying" after a message arrived at the server; while an agent
    // queue is busy, how long the user has waited.
    let replyTimer = 0;
    let queueTimer = 0;
    let queueSince = 0;

    function setRow(text, kind) {
        const row = C.el.typing;
        row.textContent = '';
        if (!text) {
            row.hidden = true;
            return;
        }
        row.dataset.kind = kind;
        row.appendChild(node('span', 'typing-dots'));
        row.appendChild(node('span', 'typing-text', text));
        const follow = C.nearBottom();
        row.hidden = false;
        if (follow)
            C.scrollToBottom();
    }

    C.showReplyRow = function () {
        if (queueSince || !C.state.assistant.name)
            return;
        setRow(C.fill(C.TEXT.typing, C.state.assistant.name), 'reply');
        window.clearTimeout(replyTimer);
        replyTimer = window.setTimeout(function () { C.hideReplyRow(); }, REPLY_ROW_MS);
    };

    C.hideReplyRow = function () {
        window.clearTimeout(replyTimer);
        if (!queueSince)
            setRow('');
    };

    function elapsed() {
        const s = Math.max(0, Math.floor((Date.now() - queueSince) / 1000));
        return Math.floor(s / 60) + ':' + C.pad(s % 60);
    }

    C.startQueueWait = function () {
        if (queueSince)
            return;
        queueSince = Date.now();
        window.clearTimeout(replyTimer);
        const tick = function () {
            const row = C.el.typing.querySelector('.typing-text');
            if (row && C.el.typing.dataset.kind === 'queue')
                row.textContent = C.fill(C.TEXT.waitedFor, elapsed());
        };
        setRow(C.fill(C.TEXT.waitedFor, elapsed()), 'queue');
        queueTimer = window.setInterval(tick, 1000);
    };

    C.stopQueueWait = function () {
        if (!queueSince)
            return;
        queueSince = 0;
        window.clearInterval(queueTimer);
        setRow('');
    };
})(window.TssChat = window.TssChat || {});
