// SPDX-License-Identifier: GPL-3.0-or-later
//
// The Online Support conversation: the page functions the program calls
// (conversationData, recvMessage, ...) with one JSON object each, and the
// page's own events. The page answers through the object "objectChannel" of
// the web channel (bridge.js); the log, the delivery marks, formatting and
// theme live in the scripts loaded before this one.

'use strict';

(function (C) {
    const TOAST_MS = 3500;
    // History records built per click (or per scroll to the top): a long day
    // comes in bounded steps.
    const HISTORY_STEP = 100;

    const state = C.state;
    const str = C.str;
    const isObject = C.isObject;
    let el = C.el;

    // Older records of the day last read that are not shown yet, oldest first.
    let historyBacklog = [];
    let historyAsked = false;

    // --- page functions called by the program ------------------------------------------------
    window.conversationData = function (record) {
        C.hideReplyRow();
        C.appendKeepingView(function () { C.addRecord(record, true); C.updateEmpty(); }, false);
    };

    // The same message again (a file whose download ended) takes the place
    // of the one shown.
    function replaceItem(record) {
        const id = str(record.messageId);
        if (!id)
            return false;
        const old = Array.from(el.log.querySelectorAll('.item')).find(function (i) { return i.dataset.id === id; });
        if (!old)
            return false;
        old.replaceWith(C.makeBubble(record, new Date(Number(old.dataset.time)), { live: false }));
        return true;
    }

    window.recvMessage = function (record) {
        if (!isObject(record))
            return;
        const outgoing = record.direct === 'Send';
        if (!outgoing && replaceItem(record))
            return;
        if (outgoing)
            C.retireChips();
        else
            C.hideReplyRow();
        C.appendKeepingView(function () { C.addRecord(record, true); C.updateEmpty(); }, outgoing);
        if (!outgoing)
            announceRecord(record);
    };

    function announceRecord(record) {
        const who = str(record.name) || state.assistant.name;
        const type = str(record.type);
        let text;
        if (type === 'Image')
            text = C.TEXT.imageFrom + who;
        else if (type === 'File')
            text = who + ': ' + str(record.filename);
        else
            text = who + ': ' + plainText(record.content);
        C.announce(text);
    }

    // Text without the program's emoticon tags and line-break markup.
    function plainText(content) {
        return str(content).slice(0, 400).replace(/<img[^>]*>/gi, ' ').replace(/<br\s*\/?>/gi, ' ');
    }

    // Builds count records from the end of the backlog and puts them in front
    // of the log, keeping the reader's place.
    function showOlder(count) {
        const records = historyBacklog.splice(Math.max(0, historyBacklog.length - count));
        if (!records.length)
            return null;
        const s = el.scroller;
        const before = s.scrollHeight - s.scrollTop;
        el.log.setAttribute('aria-busy', 'true');

        const live = el.log;
        const older = C.node('div');
        records.forEach(function (r) { C.addRecord(r, false, older); });
        // One separator per day: the live log's first day may be the older
        // batch's last.
        const first = live.firstElementChild;
        if (first && first.classList.contains('day') && first.dataset.day === older.tssLastDay)
            first.remove();
        const firstNew = older.firstElementChild;
        while (older.lastElementChild)
            live.insertBefore(older.lastElementChild, live.firstElementChild);
        state.items += records.length;
        C.updateEmpty();
        C.scrollInstantly(s.scrollHeight - before);
        live.setAttribute('aria-busy', 'false');
        return firstNew;
    }

    window.historyData = function (history) {
        historyAsked = false;
        if (!isObject(history))
            return;
        const records = Array.isArray(history.data) ? history.data : [];
        historyBacklog = records.concat(historyBacklog);
        const firstNew = showOlder(HISTORY_STEP);
        C.setHasHistory(history.hasHistory === true || historyBacklog.length > 0);
        if (el.historyButton.hidden && document.activeElement === document.body && firstNew) {
            firstNew.tabIndex = -1;
            firstNew.focus({ preventScroll: true });
        }
    };

    function olderWanted() {
        if (historyBacklog.length) {
            showOlder(HISTORY_STEP);
            C.setHasHistory(state.hasHistory || historyBacklog.length > 0);
            return;
        }
        if (historyAsked)
            return;
        historyAsked = true;
        C.callBridge('readHistory');
    }

    window.otherData = function (data) {
        if (!isObject(data))
            return;
        state.assistant = { name: str(data.name), icon: str(data.icon) };
        state.prompt = str(data.prompt);
        el.headerName.textContent = state.assistant.name || C.TEXT.title;
        if (!el.header.classList.contains('reconnecting'))
            el.headerStatus.textContent = state.prompt || C.TEXT.online;
        C.fillAvatar(el.headerAvatar, data.icon, data.name);
        C.fillAvatar(el.emptyAvatar, data.icon, data.name);
        el.emptyText.textContent = state.prompt;
        if (typeof data.historyText === 'string' && data.historyText)
            el.historyButton.textContent = data.historyText;
        C.setHasHistory(data.hasHistory === true || state.trimmed || historyBacklog.length > 0);
        state.agentButtonText = str(data.turnToAgent);
        el.agentButton.textContent = state.agentRequested ? C.TEXT.connectingAgent : state.agentButtonText;
        el.agentButton.hidden = !state.agentButtonText || state.agentJoined === true;
        el.agentButton.disabled = state.agentRequested;
    };

    // The header's connection line while the chat socket is away.
    window.connectionState = function (link) {
        if (!isObject(link))
            return;
        const s = str(link.state);
        const away = s === 'reconnecting' || s === 'offline';
        const was = el.header.classList.contains('reconnecting');
        el.header.classList.toggle('reconnecting', away);
        el.headerStatus.textContent = str(link.text) || (away ? '' : state.prompt || C.TEXT.online);
        if (away !== was)
            C.announce(el.headerStatus.textContent);
    };

    window.turnToAgentStatus = function (status) {
        if (!isObject(status))
            return;
        const code = Number(status.code);
        const date = C.parseTime(status.time) || new Date();
        C.hideReplyRow();
        C.appendKeepingView(function () {
            C.ensureDay(el.log, date);
            const line = C.systemLine(str(status.status), date, code);
            if (code === 2002)
                line.appendChild(leaveMessageButton(str(status.question)));
            el.log.appendChild(line);
            C.updateEmpty();
        }, false);
        if (code === 2001) {
            C.startQueueWait();
        } else {
            C.stopQueueWait();
        }
        if (code === 1000) {
            state.agentJoined = true;
            state.agentRequested = false;
            el.agentButton.hidden = true;
        } else if (code === 2002 || code === 3000) {
            state.agentRequested = false;
            state.agentJoined = false;
            el.agentButton.disabled = false;
            el.agentButton.textContent = state.agentButtonText;
            el.agentButton.hidden = !state.agentButtonText;
        }
    };

    // No agent now: the way on is a written message, with the question the
    // user asked last carried over.
    function leaveMessageButton(question) {
        const b = C.node('button', 'leave-message', C.TEXT.leaveTicket);
        b.type = 'button';
        b.addEventListener('click', function () { C.callBridge('leaveMessage', question); });
        return b;
    }

    window.sendStatus = function (status) {
        if (isObject(status))
            C.updateDelivery(status);
    };

    let toastTimer = 0;
    window.messageEmptyToast = function (notice) {
        const text = isObject(notice) ? str(notice.popupmessage) : '';
        if (!text)
            return;
        const follow = C.nearBottom();
        el.toast.textContent = text;
        document.body.classList.add('toast-shown');
        // The log makes room for the toast, so the last message stays visible.
        el.scroller.style.paddingBottom = (el.toast.offsetHeight + 16) + 'px';
        if (follow)
            C.scrollToBottom();
        window.clearTimeout(toastTimer);
        toastTimer = window.setTimeout(function () {
            document.body.classList.remove('toast-shown');
            el.scroller.style.paddingBottom = '';
            el.toast.textContent = '';
        }, TOAST_MS);
    };

    window.selectAllTxt = function () {
        const selection = window.getSelection();
        selection.removeAllRanges();
        const range = document.createRange();
        range.selectNodeContents(el.log);
        selection.addRange(range);
    };

    window.setWebClickNoable = function () {
        state.agentRequested = true;
        el.agentButton.disabled = true;
        el.agentButton.textContent = C.TEXT.connectingAgent;
    };

    // The page's own words in the program's language.
    window.setPageTexts = function (texts) {
        if (!isObject(texts))
            return;
        Object.keys(C.TEXT).forEach(function (key) {
            if (typeof texts[key] === 'string' && texts[key])
                C.TEXT[key] = texts[key];
        });
        // Dates and screen readers follow the program's language.
        if (typeof texts.lang === 'string' && /^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$/.test(texts.lang))
            document.documentElement.lang = texts.lang;
        applyStaticTexts();
    };

    function applyStaticTexts() {
        document.title = C.TEXT.title;
        el.newPill.textContent = C.TEXT.newMessages;
        el.log.setAttribute('aria-label', C.TEXT.conversation);
        if (!state.assistant.name) {
            el.headerName.textContent = C.TEXT.title;
            el.emptyText.textContent = C.TEXT.connecting;
        }
    }

    window.fromWebToCpp = function () {
        C.connectChannel();
    };

    // --- events -----------------------------------------------------------------------------
    function menuRequest(event, target) {
        const card = target && target.closest ? target.closest('[data-file]') : null;
        const selected = String(window.getSelection() || '');
        let x = event.screenX, y = event.screenY;
        if (!event.isTrusted || event.type === 'keydown') {
            const rect = (card || target || el.log).getBoundingClientRect();
            x = Math.round(window.screenX + rect.left + 8);
            y = Math.round(window.screenY + rect.top + 8);
        }
        const item = target && target.closest ? target.closest('.item') : null;
        const content = item ? item.querySelector('.content') : null;
        C.callBridge('setClickedPoints', JSON.stringify({
            screenX: x,
            screenY: y,
            flag: card ? 'file' : 'text',
            content: card ? card.dataset.file : '',
            copyTxt: selected || (content ? C.sourceText(item.querySelector('.bubble')) : ''),
        }));
    }

    function bindEvents() {
        el.historyButton.addEventListener('click', olderWanted);
        el.agentButton.addEventListener('click', function () {
            if (!state.agentRequested)
                C.callBridge('turnToAgent');
        });
        el.newPill.addEventListener('click', function () {
            C.scrollToBottom(true);
            el.scroller.focus({ preventScroll: true });
        });
        el.scroller.addEventListener('scroll', function () {
            state.atBottom = C.nearBottom();
            if (state.atBottom)
                el.newPill.hidden = true;
            // Near the top, what was let go or is still in the backlog comes
            // back by itself.
            if (el.scroller.scrollTop < 48 && !el.historyButton.hidden && historyBacklog.length)
                olderWanted();
        }, { passive: true });
        document.addEventListener('contextmenu', function (event) {
            event.preventDefault();
            menuRequest(event, event.target);
        });
        document.addEventListener('keydown', function (event) {
            if (event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey)) {
                event.preventDefault();
                menuRequest(event, document.activeElement);
            }
        });
        // Nothing in the page is dragged out or dropped in.
        document.addEventListener('dragstart', function (event) { event.preventDefault(); });
        document.addEventListener('drop', function (event) { event.preventDefault(); });
        document.addEventListener('dragover', function (event) { event.preventDefault(); });
    }

    function start() {
        Object.assign(el, {
            header: document.getElementById('header'),
            headerAvatar: document.getElementById('header-avatar'),
            headerName: document.getElementById('header-name'),
            headerStatus: document.getElementById('header-status'),
            agentButton: document.getElementById('agent-button'),
            scroller: document.getElementById('scroller'),
            historyButton: document.getElementById('history-button'),
            empty: document.getElementById('empty'),
            emptyAvatar: document.getElementById('empty-avatar'),
            emptyText: document.getElementById('empty-text'),
            log: document.getElementById('log'),
            typing: document.getElementById('typing'),
            newPill: document.getElementById('new-pill'),
            toast: document.getElementById('toast'),
            announcer: document.getElementById('announcer'),
        });
        el.newPill.textContent = C.TEXT.newMessages;
        bindEvents();
        C.updateEmpty();
        C.connectChannel();
    }

    if (document.readyState === 'loading')
        document.addEventListener('DOMContentLoaded', start);
    else
        start();
})(window.TssChat = window.TssChat || {});
