// SPDX-License-Identifier: GPL-3.0-or-later
//
// The Online Support conversation. The program calls the global functions
// below (conversationData, recvMessage, ...) with one JSON object each; the
// page answers through the object "objectChannel" of the web channel.
//
// Everything the server or the user wrote is shown through buildContent(),
// which makes fresh text nodes, line breaks and the program's own emoticon
// images; no text ever goes through an HTML parser (the page's policy
// forbids it outright).

'use strict';

(function () {
    const GROUP_WINDOW_MS = 5 * 60 * 1000;
    const NEAR_BOTTOM_PX = 128;
    const SEND_TIMEOUT_MS = 30000;
    const TOAST_MS = 3500;
    const MAX_IMAGE_URL = 256 * 1024;
    const MAX_FONT_NAME = 128;

    const TEXT = {
        today: 'Today',
        yesterday: 'Yesterday',
        you: 'You',
        sending: 'Sending…',
        sent: 'Sent',
        notSent: 'Not sent',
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
    };

    // Rating options as the server counts them.
    const RATING_HELPFUL = '1';
    const RATING_NOT_HELPFUL = '2';

    // --- bridge --------------------------------------------------------------
    // The object the program registered; calls made before the channel is up
    // wait in a queue. Tests may swap the whole bridge (window.chatBridge).
    let bridge = null;
    const pending = [];

    function callBridge(name, ...args) {
        if (bridge && typeof bridge[name] === 'function') {
            bridge[name](...args);
        } else {
            pending.push([name, args]);
        }
    }

    function useBridge(object) {
        bridge = object;
        bridge.registerFinish();
        while (pending.length) {
            const [name, args] = pending.shift();
            callBridge(name, ...args);
        }
        bridge.jsLoadfinish();
    }

    function connectChannel() {
        if (bridge || connectChannel.started)
            return;
        if (typeof qt === 'undefined' || !qt.webChannelTransport || typeof QWebChannel === 'undefined')
            return;
        connectChannel.started = true;
        new QWebChannel(qt.webChannelTransport, function (channel) {
            useBridge(channel.objects.objectChannel);
        });
    }

    window.chatBridge = {
        use: useBridge,
        get connected() { return bridge !== null; },
    };

    // --- state -----------------------------------------------------------------
    const state = {
        assistant: { name: '', icon: '' },
        agentButtonText: '',
        agentRequested: false,
        agentJoined: false,
        hasHistory: false,
        outgoing: new Map(), // messageId -> { item, timer, text }
        chipSets: [],
    };

    let el = {};

    // --- small helpers -----------------------------------------------------------
    function node(tag, className, text) {
        const e = document.createElement(tag);
        if (className)
            e.className = className;
        if (text !== undefined && text !== null)
            e.textContent = String(text);
        return e;
    }

    function str(value) {
        return typeof value === 'string' ? value : (value === undefined || value === null ? '' : String(value));
    }

    function isObject(value) {
        return value !== null && typeof value === 'object' && !Array.isArray(value);
    }

    function pad(n) {
        return n < 10 ? '0' + n : String(n);
    }

    // "yyyy.MM.dd hh:mm:ss" or "hh:mm:ss" (today) -> Date; null when neither.
    function parseTime(text) {
        text = str(text).trim();
        let m = /^(\d{4})\.(\d{1,2})\.(\d{1,2})[ T](\d{1,2}):(\d{2})(?::(\d{2}))?$/.exec(text);
        if (m)
            return new Date(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +(m[6] || 0));
        m = /^(\d{1,2}):(\d{2})(?::(\d{2}))?$/.exec(text);
        if (m) {
            const d = new Date();
            d.setHours(+m[1], +m[2], +(m[3] || 0), 0);
            return d;
        }
        return null;
    }

    function dayKey(date) {
        return date.getFullYear() + '-' + pad(date.getMonth() + 1) + '-' + pad(date.getDate());
    }

    function isoTime(date) {
        return dayKey(date) + 'T' + pad(date.getHours()) + ':' + pad(date.getMinutes()) + ':' + pad(date.getSeconds());
    }

    function dayLabel(date) {
        const today = new Date();
        const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
        if (dayKey(date) === dayKey(today))
            return TEXT.today;
        if (dayKey(date) === dayKey(yesterday))
            return TEXT.yesterday;
        return date.toLocaleDateString(document.documentElement.lang || undefined,
                                       { year: 'numeric', month: 'short', day: 'numeric' });
    }

    function clockText(date) {
        return pad(date.getHours()) + ':' + pad(date.getMinutes());
    }

    // Middle ellipsis keeps a file name's start and its extension.
    function shortName(name, max) {
        name = str(name);
        if (name.length <= max)
            return name;
        const keep = max - 1;
        const tail = Math.min(Math.floor(keep / 2), 12);
        return name.slice(0, keep - tail) + '…' + name.slice(name.length - tail);
    }

    function safeImageUrl(url) {
        url = str(url);
        return url.length <= MAX_IMAGE_URL && /^data:image\/(png|gif|jpeg|webp);base64,[A-Za-z0-9+/]+={0,2}$/.test(url)
            ? url : '';
    }

    // --- content builder -----------------------------------------------------------
    // Text, line breaks ("\n", "<br>", "<br/>") and the program's emoticon tags
    // become nodes; anything else, markup included, is shown as the text it is.
    const EMOTICON_TAG = /<img\s+class\s*=\s*"expression-icon"\s+src\s*=\s*"([^"]*)"\s*\/?>|<br\s*\/?>|\r?\n/gi;
    const WEB_ADDRESS = /\bhttps?:\/\/[^\s<>"'`]+[^\s<>"'`.,;:!?)\]}]/gi;

    function appendText(parent, text) {
        let last = 0;
        WEB_ADDRESS.lastIndex = 0;
        let m;
        while ((m = WEB_ADDRESS.exec(text)) !== null) {
            if (m.index > last)
                parent.appendChild(document.createTextNode(text.slice(last, m.index)));
            const url = m[0];
            const link = node('button', 'link', url);
            link.type = 'button';
            link.title = url;
            link.addEventListener('click', function () { callBridge('openBrowser', url); });
            parent.appendChild(link);
            last = m.index + url.length;
        }
        if (last < text.length)
            parent.appendChild(document.createTextNode(text.slice(last)));
    }

    // codes: escape codes of the emoticons in order, when the program sent them.
    function buildContent(content, codes) {
        const fragment = document.createDocumentFragment();
        const text = str(content);
        let last = 0;
        let image = 0;
        EMOTICON_TAG.lastIndex = 0;
        let m;
        while ((m = EMOTICON_TAG.exec(text)) !== null) {
            let made = null;
            if (m[0][0] !== '<') {
                made = document.createElement('br');
            } else if (/^<br/i.test(m[0])) {
                made = document.createElement('br');
            } else {
                const src = safeImageUrl(m[1]);
                if (src) {
                    made = document.createElement('img');
                    made.className = 'expression-icon';
                    made.src = src;
                    const code = Array.isArray(codes) ? str(codes[image]) : '';
                    made.alt = code;
                    made.draggable = false;
                    if (code)
                        made.title = code;
                    ++image;
                }
            }
            if (!made)
                continue; // not ours: stays in the text
            if (m.index > last)
                appendText(fragment, text.slice(last, m.index));
            fragment.appendChild(made);
            last = m.index + m[0].length;
        }
        if (last < text.length)
            appendText(fragment, text.slice(last));
        return fragment;
    }

    // The text a message was typed as: emoticons back as their codes.
    function sourceText(bubble) {
        let out = '';
        bubble.querySelector('.content').childNodes.forEach(function (n) {
            if (n.nodeType === Node.TEXT_NODE)
                out += n.nodeValue;
            else if (n.nodeName === 'BR')
                out += '\n';
            else if (n.nodeName === 'IMG')
                out += n.alt;
            else
                out += n.textContent;
        });
        return out;
    }

    // --- avatars -----------------------------------------------------------------------
    function fillAvatar(avatar, icon, name) {
        avatar.textContent = '';
        avatar.classList.remove('has-image');
        const url = safeImageUrl(icon);
        if (url) {
            const img = document.createElement('img');
            img.src = url;
            img.alt = '';
            img.draggable = false;
            avatar.appendChild(img);
            avatar.classList.add('has-image');
        } else {
            const first = Array.from(str(name).trim())[0] || '?';
            avatar.textContent = first.toUpperCase();
        }
    }

    // --- scrolling ----------------------------------------------------------------------
    function nearBottom() {
        const s = el.scroller;
        return s.scrollHeight - s.scrollTop - s.clientHeight <= NEAR_BOTTOM_PX;
    }

    function scrollToBottom() {
        el.scroller.scrollTop = el.scroller.scrollHeight;
        el.newPill.hidden = true;
    }

    // Runs change(), then keeps the reader where they were: at the bottom if
    // they were near it (or force), otherwise in place with the pill shown.
    function appendKeepingView(change, force) {
        const follow = force || nearBottom();
        change();
        if (follow) {
            scrollToBottom();
        } else {
            el.newPill.hidden = false;
        }
    }

    // --- the log -----------------------------------------------------------------------
    function senderKey(record) {
        return str(record.direct) + '\u0000' + str(record.name);
    }

    function lastChild() {
        return el.log.lastElementChild;
    }

    function makeDaySeparator(date) {
        const sep = node('div', 'day');
        sep.dataset.day = dayKey(date);
        const label = node('span', 'day-label', dayLabel(date));
        sep.appendChild(label);
        return sep;
    }

    function makeGroup(record, date) {
        const outgoing = record.direct === 'Send';
        const group = node('div', 'group ' + (outgoing ? 'out' : 'in'));
        group.dataset.sender = senderKey(record);
        group.dataset.time = String(date.getTime());
        if (!outgoing) {
            const avatar = node('span', 'avatar');
            avatar.setAttribute('aria-hidden', 'true');
            fillAvatar(avatar, record.icon, record.name);
            group.appendChild(avatar);
        }
        const stack = node('div', 'stack');
        const meta = node('div', 'meta');
        if (!outgoing)
            meta.appendChild(node('span', 'name', record.name));
        const time = node('time', 'time', clockText(date));
        time.dateTime = isoTime(date);
        meta.appendChild(time);
        stack.appendChild(meta);
        group.appendChild(stack);
        return group;
    }

    function makeBubble(record, date, options) {
        const outgoing = record.direct === 'Send';
        const item = node('div', 'item');
        item.dataset.id = str(record.messageId);
        item.dataset.time = String(date.getTime());

        const who = outgoing ? TEXT.you : (str(record.name) || state.assistant.name);
        const sr = node('span', 'sr-only', who + ' (' + clockText(date) + '): ');

        const type = str(record.type);
        let bubble;
        if (type === 'Image') {
            bubble = node('button', 'bubble image-box');
            bubble.type = 'button';
            bubble.appendChild(sr);
            const url = safeImageUrl(record.preview);
            if (url) {
                const img = document.createElement('img');
                img.src = url;
                img.alt = TEXT.imageFrom + who + ', ' + clockText(date);
                img.draggable = false;
                bubble.appendChild(img);
            } else {
                bubble.appendChild(makeFileCardBody(record, TEXT.imageFrom + who));
                bubble.classList.add('file-card');
                bubble.classList.remove('image-box');
            }
            const path = str(record.content);
            bubble.dataset.file = path;
            bubble.addEventListener('click', function () { callBridge('openChatFile', path); });
        } else if (type === 'File') {
            bubble = node('button', 'bubble file-card');
            bubble.type = 'button';
            bubble.appendChild(sr);
            bubble.appendChild(makeFileCardBody(record));
            const path = str(record.content);
            bubble.dataset.file = path;
            bubble.setAttribute('aria-label', TEXT.openFile + str(record.filename) + ', ' + str(record.filesize));
            bubble.addEventListener('click', function () { callBridge('openChatFile', path); });
        } else {
            bubble = node('div', 'bubble');
            bubble.appendChild(sr);
            const content = node('div', 'content');
            content.appendChild(buildContent(record.content, record.emoticons));
            bubble.appendChild(content);
        }
        item.appendChild(bubble);

        if (options.live && !outgoing && record.evaluate === true && type !== 'File' && type !== 'Image')
            item.appendChild(makeRating());
        if (options.live && Array.isArray(record.msgList) && record.msgList.length)
            item.appendChild(makeChips(record.msgList));
        if (outgoing && options.live)
            trackOutgoing(item, record);
        return item;
    }

    // Files the user sends carry their size as a bare byte count; the other
    // side's come as text ("2Kb"), shown as they are.
    function sizeLabel(text) {
        if (!/^[0-9]+$/.test(text))
            return text;
        let value = Number(text);
        let unit = 'B';
        ['Kb', 'Mb', 'Gb'].forEach(function (next) {
            if (value > 1024) {
                value /= 1024;
                unit = next;
            }
        });
        return Number(value.toPrecision(3)) + unit;
    }

    function makeFileCardBody(record, fallbackName) {
        const body = node('span', 'file-body');
        const icon = node('span', 'file-icon');
        icon.setAttribute('aria-hidden', 'true');
        const url = safeImageUrl(record.fileIcon);
        if (url) {
            const img = document.createElement('img');
            img.src = url;
            img.alt = '';
            icon.appendChild(img);
        } else {
            icon.classList.add('generic');
        }
        body.appendChild(icon);
        const text = node('span', 'file-text');
        const name = str(record.filename) || fallbackName || str(record.content).split('/').pop();
        const title = node('span', 'file-name', shortName(name, 34));
        title.title = name;
        text.appendChild(title);
        // A received file is shown while it downloads and again when done.
        const fileState = str(record.state);
        text.appendChild(node('span', 'file-size', fileState === 'downloading' ? TEXT.downloading
            : fileState === 'failed' ? TEXT.downloadFailed : sizeLabel(str(record.filesize))));
        body.appendChild(text);
        return body;
    }

    // Adds one record at the end (live) of the log.
    function addRecord(record, live) {
        if (!isObject(record))
            return null;
        const date = parseTime(record.datetime) || new Date();
        let group = lastChild();
        const sameGroup = group && group.classList.contains('group') && group.dataset.sender === senderKey(record)
            && date.getTime() - Number(group.dataset.lastTime || group.dataset.time) <= GROUP_WINDOW_MS
            && dayKey(new Date(Number(group.dataset.time))) === dayKey(date);
        if (!sameGroup) {
            if (lastDay() !== dayKey(date))
                el.log.appendChild(makeDaySeparator(date));
            group = makeGroup(record, date);
            el.log.appendChild(group);
        }
        group.dataset.lastTime = String(date.getTime());
        const item = makeBubble(record, date, { live: live });
        group.querySelector('.stack').appendChild(item);
        updateEmpty();
        return item;
    }

    function lastDay() {
        const days = el.log.querySelectorAll('.day');
        return days.length ? days[days.length - 1].dataset.day : '';
    }

    // --- delivery state ----------------------------------------------------------------
    function setDelivery(item, status) {
        let line = item.querySelector('.delivery');
        if (!line) {
            line = node('div', 'delivery');
            item.appendChild(line);
        }
        line.textContent = '';
        item.classList.remove('sending', 'sent', 'failed');
        item.classList.add(status);
        line.removeAttribute('role');
        if (status === 'sending') {
            line.appendChild(node('span', 'delivery-text', TEXT.sending));
        } else if (status === 'sent') {
            line.appendChild(node('span', 'delivery-text', TEXT.sent));
        } else {
            line.setAttribute('role', 'alert');
            line.appendChild(node('span', 'delivery-text', TEXT.notSent));
            const bubble = item.querySelector('.bubble');
            if (bubble && bubble.querySelector('.content')) {
                const text = sourceText(bubble);
                const retry = node('button', 'retry', TEXT.retry);
                retry.type = 'button';
                retry.setAttribute('aria-label', TEXT.retryLabel + shortName(text.replace(/\s+/g, ' ').trim(), 40));
                retry.addEventListener('click', function () { retrySend(item, text); });
                line.appendChild(retry);
            }
        }
    }

    function trackOutgoing(item, record) {
        const id = str(record.messageId);
        if (!id)
            return;
        setDelivery(item, 'sending');
        const entry = { item: item, timer: 0 };
        entry.timer = window.setTimeout(function () {
            if (item.classList.contains('sending'))
                setDelivery(item, 'failed');
        }, SEND_TIMEOUT_MS);
        state.outgoing.set(id, entry);
    }

    function retrySend(item, text) {
        const id = item.dataset.id;
        const entry = state.outgoing.get(id);
        if (entry)
            window.clearTimeout(entry.timer);
        state.outgoing.delete(id);
        // The program sends the text again as a new message, which comes back
        // through recvMessage; the failed copy goes.
        const group = item.parentElement && item.parentElement.parentElement;
        item.remove();
        if (group && !group.querySelector('.item'))
            group.remove();
        callBridge('setQuestion', JSON.stringify({ question: text }));
    }

    // --- chips and rating ---------------------------------------------------------------
    function questionText(entry) {
        if (typeof entry === 'string')
            return entry;
        if (isObject(entry))
            return str(entry.question || entry.title || entry.content || entry.text);
        return '';
    }

    function makeChips(list) {
        const wrap = node('div', 'chips');
        wrap.setAttribute('role', 'group');
        wrap.setAttribute('aria-label', TEXT.suggested);
        list.forEach(function (entry) {
            const text = questionText(entry).trim();
            if (!text)
                return;
            const chip = node('button', 'chip', text);
            chip.type = 'button';
            chip.addEventListener('click', function () {
                if (wrap.classList.contains('inert'))
                    return;
                retireChips();
                callBridge('setQuestion', JSON.stringify({ question: text }));
            });
            wrap.appendChild(chip);
        });
        state.chipSets.push(wrap);
        return wrap;
    }

    function retireChips() {
        state.chipSets.forEach(function (wrap) {
            wrap.classList.add('inert');
            wrap.querySelectorAll('button').forEach(function (b) { b.disabled = true; });
        });
        state.chipSets = [];
    }

    function makeRating() {
        const wrap = node('div', 'rating');
        wrap.setAttribute('role', 'group');
        const label = node('span', 'rating-label', TEXT.helpfulQuestion);
        label.id = 'rating-' + Math.random().toString(36).slice(2);
        wrap.setAttribute('aria-labelledby', label.id);
        wrap.appendChild(label);
        [[RATING_HELPFUL, TEXT.helpful, 'up'], [RATING_NOT_HELPFUL, TEXT.notHelpful, 'down']].forEach(function (o) {
            const b = node('button', 'rate rate-' + o[2]);
            b.type = 'button';
            b.setAttribute('aria-pressed', 'false');
            b.setAttribute('aria-label', o[1]);
            b.title = o[1];
            b.dataset.option = o[0];
            b.addEventListener('click', function () {
                if (wrap.classList.contains('done'))
                    return;
                wrap.classList.add('done');
                b.setAttribute('aria-pressed', 'true');
                wrap.querySelectorAll('button').forEach(function (x) { x.disabled = true; });
                label.textContent = TEXT.thanks;
                label.setAttribute('role', 'status');
                callBridge('robotServiceEvaluation', o[0]);
            });
            wrap.appendChild(b);
        });
        return wrap;
    }

    // --- empty state, header ---------------------------------------------------------------
    function updateEmpty() {
        el.empty.hidden = el.log.childElementCount > 0;
    }

    function systemLine(text, date, code) {
        const line = node('div', 'system');
        line.setAttribute('role', 'status');
        line.dataset.code = String(code);
        line.appendChild(node('span', 'system-text', text));
        if (date) {
            const t = node('time', 'system-time', clockText(date));
            t.dateTime = isoTime(date);
            line.appendChild(t);
        }
        return line;
    }

    // --- page functions called by the program ------------------------------------------------
    window.conversationData = function (record) {
        appendKeepingView(function () { addRecord(record, true); }, false);
    };

    // The same received message again (a file whose download ended) takes
    // the place of the one shown.
    function replaceItem(record) {
        const id = str(record.messageId);
        if (!id)
            return false;
        const old = Array.from(el.log.querySelectorAll('.item')).find(function (i) { return i.dataset.id === id; });
        if (!old)
            return false;
        old.replaceWith(makeBubble(record, new Date(Number(old.dataset.time)), { live: false }));
        return true;
    }

    window.recvMessage = function (record) {
        if (!isObject(record))
            return;
        const outgoing = record.direct === 'Send';
        if (!outgoing && replaceItem(record))
            return;
        if (outgoing)
            retireChips();
        appendKeepingView(function () { addRecord(record, true); }, outgoing);
        if (!outgoing && str(record.type || 'Message') === 'Message')
            callBridge('setContent', str(record.content));
    };

    window.historyData = function (history) {
        if (!isObject(history))
            return;
        const records = Array.isArray(history.data) ? history.data : [];
        const s = el.scroller;
        const before = s.scrollHeight - s.scrollTop;
        el.log.setAttribute('aria-busy', 'true');

        // Build the older day in a log of its own, then move it in front.
        const live = el.log;
        const older = node('div');
        el.log = older;
        records.forEach(function (r) { addRecord(r, false); });
        el.log = live;
        // One separator per day: the live log's first day may be the older
        // batch's last.
        const first = live.firstElementChild;
        const olderDays = older.querySelectorAll('.day');
        if (first && first.classList.contains('day') && olderDays.length
            && first.dataset.day === olderDays[olderDays.length - 1].dataset.day) {
            first.remove();
        }
        const firstNew = older.firstElementChild;
        while (older.lastElementChild)
            live.insertBefore(older.lastElementChild, live.firstElementChild);
        updateEmpty();

        setHasHistory(history.hasHistory === true);
        s.scrollTop = s.scrollHeight - before;
        live.setAttribute('aria-busy', 'false');
        if (el.historyButton.hidden && document.activeElement === document.body && firstNew) {
            firstNew.tabIndex = -1;
            firstNew.focus({ preventScroll: true });
        }
    };

    window.otherData = function (data) {
        if (!isObject(data))
            return;
        state.assistant = { name: str(data.name), icon: str(data.icon) };
        el.headerName.textContent = state.assistant.name || 'Online Support';
        el.headerStatus.textContent = str(data.prompt) || TEXT.online;
        fillAvatar(el.headerAvatar, data.icon, data.name);
        fillAvatar(el.emptyAvatar, data.icon, data.name);
        el.emptyText.textContent = str(data.prompt);
        if (typeof data.historyText === 'string' && data.historyText)
            el.historyButton.textContent = data.historyText;
        setHasHistory(data.hasHistory === true);
        state.agentButtonText = str(data.turnToAgent);
        el.agentButton.textContent = state.agentButtonText;
        el.agentButton.hidden = !state.agentButtonText || state.agentJoined === true;
        el.agentButton.disabled = state.agentRequested;
    };

    window.turnToAgentStatus = function (status) {
        if (!isObject(status))
            return;
        const code = Number(status.code);
        const date = parseTime(status.time) || new Date();
        appendKeepingView(function () {
            if (lastDay() !== dayKey(date))
                el.log.appendChild(makeDaySeparator(date));
            el.log.appendChild(systemLine(str(status.status), date, code));
            updateEmpty();
        }, false);
        if (code === 1000) {
            state.agentJoined = true;
            el.agentButton.hidden = true;
        } else if (code === 2002 || code === 3000) {
            state.agentRequested = false;
            state.agentJoined = false;
            el.agentButton.disabled = false;
            el.agentButton.textContent = state.agentButtonText;
            el.agentButton.hidden = !state.agentButtonText;
        }
    };

    window.sendStatus = function (status) {
        if (!isObject(status))
            return;
        const id = str(status.messageId);
        const entry = state.outgoing.get(id);
        if (!entry)
            return;
        window.clearTimeout(entry.timer);
        if (status.status === 'success') {
            setDelivery(entry.item, 'sent');
            state.outgoing.delete(id);
        } else {
            setDelivery(entry.item, 'failed');
        }
    };

    let toastTimer = 0;
    window.messageEmptyToast = function (notice) {
        const text = isObject(notice) ? str(notice.popupmessage) : '';
        if (!text)
            return;
        const follow = nearBottom();
        el.toast.textContent = text;
        document.body.classList.add('toast-shown');
        // The log makes room for the toast, so the last message stays visible.
        el.scroller.style.paddingBottom = (el.toast.offsetHeight + 16) + 'px';
        if (follow)
            scrollToBottom();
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
        el.agentButton.textContent = TEXT.connectingAgent;
    };

    window.setTheme = function (name) {
        document.documentElement.dataset.theme = name === 'black' ? 'dark' : 'light';
        applyThemeColor();
    };

    let themeColor = '';
    window.setThemeColor = function (color) {
        if (typeof color !== 'string' || !/^#[0-9a-fA-F]{6}$/.test(color))
            return;
        themeColor = color.toLowerCase();
        applyThemeColor();
    };

    window.setfontsize = function (px) {
        const n = Number(px);
        if (!Number.isFinite(n) || n <= 0)
            return;
        document.documentElement.style.fontSize = Math.min(32, Math.max(10, Math.round(n))) + 'px';
    };

    function cssString(name) {
        return '"' + name.replace(/[\\"\n\r\f]/g, function (c) {
            return '\\' + c.charCodeAt(0).toString(16) + ' ';
        }) + '"';
    }

    function setFont(property, name, fallback) {
        if (typeof name !== 'string')
            return;
        name = name.trim();
        if (!name || name.length > MAX_FONT_NAME)
            return;
        document.documentElement.style.setProperty(property, cssString(name) + ', ' + fallback);
    }

    window.setstandardfont = function (name) {
        setFont('--font-standard', name, 'sans-serif');
    };

    window.setmonospacefont = function (name) {
        setFont('--font-monospace', name, 'monospace');
    };

    window.fromWebToCpp = function () {
        connectChannel();
    };

    // --- colours -----------------------------------------------------------------------
    function channel(c) {
        c /= 255;
        return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
    }

    function luminance(hex) {
        const v = parseInt(hex.slice(1), 16);
        return 0.2126 * channel((v >> 16) & 255) + 0.7152 * channel((v >> 8) & 255) + 0.0722 * channel(v & 255);
    }

    function contrast(a, b) {
        const la = luminance(a), lb = luminance(b);
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
    }

    function mix(hex, toward, amount) {
        const a = parseInt(hex.slice(1), 16), b = parseInt(toward.slice(1), 16);
        let out = '#';
        for (const shift of [16, 8, 0]) {
            const x = (a >> shift) & 255, y = (b >> shift) & 255;
            out += pad16(Math.round(x + (y - x) * amount));
        }
        return out;
    }

    function pad16(n) {
        const s = n.toString(16);
        return s.length < 2 ? '0' + s : s;
    }

    // The brand colour as given for fills; the text on it and a variant for
    // text and rings on the page's background, each readable (4.5:1).
    function applyThemeColor() {
        if (!themeColor)
            return;
        const root = document.documentElement;
        const dark = root.dataset.theme === 'dark';
        const background = dark ? '#1d1f23' : '#ffffff';
        // White text on the brand colour, shaded a little where white would
        // not read; a light brand colour keeps its fill and takes dark text.
        let fill = themeColor;
        let onFill = '#ffffff';
        for (let i = 1; i <= 6 && contrast(fill, onFill) < 4.5; ++i)
            fill = mix(themeColor, '#000000', i * 0.05);
        if (contrast(fill, onFill) < 4.5) {
            fill = themeColor;
            onFill = '#111318';
            for (let i = 1; i <= 10 && contrast(fill, onFill) < 4.5; ++i)
                fill = mix(themeColor, '#ffffff', i * 0.06);
        }
        let accent = themeColor;
        for (let i = 1; i <= 20 && contrast(accent, background) < 4.5; ++i)
            accent = mix(themeColor, dark ? '#ffffff' : '#000000', i * 0.05);
        root.style.setProperty('--brand', fill);
        root.style.setProperty('--on-brand', onFill);
        root.style.setProperty('--accent', accent);
    }

    // --- events -----------------------------------------------------------------------------
    function setHasHistory(has) {
        state.hasHistory = has;
        el.historyButton.hidden = !has || !el.historyButton.textContent;
    }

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
        callBridge('setClickedPoints', JSON.stringify({
            screenX: x,
            screenY: y,
            flag: card ? 'file' : 'text',
            content: card ? card.dataset.file : '',
            copyTxt: selected || (content ? sourceText(item.querySelector('.bubble')) : ''),
        }));
    }

    function bindEvents() {
        el.historyButton.addEventListener('click', function () { callBridge('readHistory'); });
        el.agentButton.addEventListener('click', function () {
            if (!state.agentRequested)
                callBridge('turnToAgent');
        });
        el.newPill.addEventListener('click', function () {
            scrollToBottom();
            el.scroller.focus({ preventScroll: true });
        });
        el.scroller.addEventListener('scroll', function () {
            if (nearBottom())
                el.newPill.hidden = true;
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
        el = {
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
            newPill: document.getElementById('new-pill'),
            toast: document.getElementById('toast'),
        };
        el.newPill.textContent = TEXT.newMessages;
        bindEvents();
        updateEmpty();
        connectChannel();
    }

    if (document.readyState === 'loading')
        document.addEventListener('DOMContentLoaded', start);
    else
        start();
})();
