// SPDX-License-Identifier: GPL-3.0-or-later
//
// The conversation log: day separators, sender groups, bubbles, file cards,
// suggested questions, ratings and status lines; scrolling; the bound on
// how much the page keeps; and the polite announcer that tells screen
// readers what arrived.

'use strict';

(function (C) {
    const GROUP_WINDOW_MS = 5 * 60 * 1000;
    const NEAR_BOTTOM_PX = 128;
    // The page keeps at most this many bubbles; older ones go from the top
    // (the history has them) while the reader is at the bottom.
    C.MAX_ITEMS = 300;
    // A message longer than this shows its start and a button for the rest.
    C.SHOWN_CHARS = 2000;

    // Rating options as the server counts them.
    const RATING_HELPFUL = '1';
    const RATING_NOT_HELPFUL = '2';

    C.state = {
        assistant: { name: '', icon: '' },
        agentButtonText: '',
        agentRequested: false,
        agentJoined: false,
        hasHistory: false,
        outgoing: new Map(), // messageId -> { item }
        chipSets: [],
        items: 0,            // bubbles in the log
        trimmed: false,      // older bubbles were let go
        atBottom: true,      // the reader follows the conversation
    };
    C.el = {};

    const node = C.node;
    const str = C.str;

    // --- announcer ------------------------------------------------------------------
    // One polite live region for what arrives and what changes; the log
    // itself stays quiet so nothing is read twice.
    let announceTimer = 0;
    C.announce = function (text) {
        text = str(text).trim();
        if (!text || !C.el.announcer)
            return;
        const region = C.el.announcer;
        region.textContent = '';
        window.clearTimeout(announceTimer);
        // A fresh text node after a pause is announced even when the same
        // words come twice.
        announceTimer = window.setTimeout(function () {
            region.textContent = text.length > 300 ? text.slice(0, 300) + '…' : text;
        }, 50);
    };

    // --- avatars -----------------------------------------------------------------------
    C.fillAvatar = function (avatar, icon, name) {
        avatar.textContent = '';
        avatar.classList.remove('has-image');
        const url = C.safeImageUrl(icon);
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
    };

    // --- scrolling ----------------------------------------------------------------------
    C.nearBottom = function () {
        const s = C.el.scroller;
        return s.scrollHeight - s.scrollTop - s.clientHeight <= NEAR_BOTTOM_PX;
    };

    // Moves the view without the page's smooth scrolling: while an animation
    // runs the position reads as the old one, and a burst of arrivals would
    // then count the reader as scrolled away and stop following.
    C.scrollInstantly = function (top) {
        C.el.scroller.scrollTo({ top: top, behavior: 'instant' });
    };

    // smooth: the user asked (the "New messages" button); glide down.
    C.scrollToBottom = function (smooth) {
        const s = C.el.scroller;
        if (smooth)
            s.scrollTo({ top: s.scrollHeight, behavior: 'smooth' });
        else
            C.scrollInstantly(s.scrollHeight);
        C.el.newPill.hidden = true;
        C.state.atBottom = true;
    };

    // Runs change(), then keeps the reader where they were: at the bottom if
    // they were near it (or force), otherwise in place with the pill shown.
    // Pictures that finish loading later keep a reader at the bottom there.
    C.appendKeepingView = function (change, force) {
        const follow = force || C.nearBottom();
        change();
        if (follow) {
            C.scrollToBottom();
            C.trim();
        } else {
            C.el.newPill.hidden = false;
        }
    };

    // Lets the oldest bubbles go while there are too many; the history
    // button brings the past back.
    C.trim = function () {
        const log = C.el.log;
        if (C.state.items <= C.MAX_ITEMS)
            return;
        // The reader keeps their distance from the end: what goes is above
        // them. (The browser may already clamp or anchor the position when
        // content above goes; measuring from the end holds either way.)
        const scroller = C.el.scroller;
        const fromEnd = scroller.scrollHeight - scroller.scrollTop;
        while (C.state.items > C.MAX_ITEMS && log.firstElementChild) {
            const first = log.firstElementChild;
            if (first.classList.contains('group')) {
                const stack = first.querySelector('.stack');
                const item = stack && stack.querySelector('.item');
                if (item && stack.querySelectorAll('.item').length > 1) {
                    forget(item);
                    item.remove();
                    C.state.items -= 1;
                    continue;
                }
                C.state.items -= first.querySelectorAll('.item').length;
                first.querySelectorAll('.item').forEach(forget);
            }
            first.remove();
        }
        // Suggestions that went with their bubbles are not kept alive here.
        C.state.chipSets = C.state.chipSets.filter(function (wrap) { return wrap.isConnected; });
        // The separator of a day whose messages all went goes too; the first
        // day left keeps (or gets back) its own.
        while (log.firstElementChild && log.firstElementChild.classList.contains('day')
               && log.firstElementChild.nextElementSibling
               && log.firstElementChild.nextElementSibling.classList.contains('day')) {
            log.firstElementChild.remove();
        }
        const top = log.firstElementChild;
        if (top && !top.classList.contains('day') && top.dataset.time)
            log.insertBefore(C.makeDaySeparator(new Date(Number(top.dataset.time))), top);
        C.state.trimmed = true;
        C.setHasHistory(true);
        C.scrollInstantly(scroller.scrollHeight - fromEnd);
    };

    function forget(item) {
        C.state.outgoing.delete(item.dataset.id);
    }

    C.setHasHistory = function (has) {
        C.state.hasHistory = has;
        C.el.historyButton.hidden = !has || !C.el.historyButton.textContent;
    };

    // --- the log -----------------------------------------------------------------------
    function senderKey(record) {
        return str(record.direct) + '\u0000' + str(record.name);
    }

    C.makeDaySeparator = function (date) {
        const sep = node('div', 'day');
        sep.dataset.day = C.dayKey(date);
        sep.appendChild(node('span', 'day-label', C.dayLabel(date)));
        return sep;
    };

    // A separator when date starts a day the log (or the batch being built)
    // has not seen last. The last day is kept with the log, not looked up.
    C.ensureDay = function (log, date) {
        const key = C.dayKey(date);
        if (log.tssLastDay !== key) {
            log.appendChild(C.makeDaySeparator(date));
            log.tssLastDay = key;
        }
    };

    function makeGroup(record, date) {
        const outgoing = record.direct === 'Send';
        const group = node('div', 'group ' + (outgoing ? 'out' : 'in'));
        group.dataset.sender = senderKey(record);
        group.dataset.time = String(date.getTime());
        if (!outgoing) {
            const avatar = node('span', 'avatar');
            avatar.setAttribute('aria-hidden', 'true');
            C.fillAvatar(avatar, record.icon, record.name);
            group.appendChild(avatar);
        }
        const stack = node('div', 'stack');
        const meta = node('div', 'meta');
        if (!outgoing)
            meta.appendChild(node('span', 'name', record.name));
        const time = node('time', 'time', C.clockText(date));
        time.dateTime = C.isoTime(date);
        meta.appendChild(time);
        stack.appendChild(meta);
        group.appendChild(stack);
        return group;
    }

    function makeTextContent(bubble, record) {
        const text = str(record.content);
        const content = node('div', 'content');
        if (text.length <= C.SHOWN_CHARS) {
            content.appendChild(C.buildContent(text, record.emoticons));
            bubble.appendChild(content);
            return;
        }
        // Cut where no emoticon tag or line break is split.
        let cut = C.SHOWN_CHARS;
        const open = text.lastIndexOf('<', cut);
        if (open > cut - 400 && text.indexOf('>', open) >= cut)
            cut = open;
        content.appendChild(C.buildContent(text.slice(0, cut) + '…', record.emoticons));
        bubble.appendChild(content);
        const more = node('button', 'show-more', C.TEXT.showMore);
        more.type = 'button';
        more.addEventListener('click', function () {
            content.textContent = '';
            content.appendChild(C.buildContent(text, record.emoticons));
            more.remove();
        });
        bubble.appendChild(more);
    }

    C.makeBubble = function (record, date, options) {
        const outgoing = record.direct === 'Send';
        const item = node('div', 'item');
        item.dataset.id = str(record.messageId);
        item.dataset.time = String(date.getTime());

        const who = outgoing ? C.TEXT.you : (str(record.name) || C.state.assistant.name);
        const sr = node('span', 'sr-only', who + ' (' + C.clockText(date) + '): ');

        const type = str(record.type);
        let bubble;
        if (type === 'Image') {
            bubble = node('button', 'bubble image-box');
            bubble.type = 'button';
            bubble.appendChild(sr);
            const url = C.safeImageUrl(record.preview);
            if (url) {
                const img = document.createElement('img');
                img.src = url;
                img.alt = C.TEXT.imageFrom + who + ', ' + C.clockText(date);
                img.draggable = false;
                // A picture that arrives at the bottom stays in view once
                // it has its height.
                img.addEventListener('load', function () {
                    if (C.state.atBottom)
                        C.scrollToBottom();
                });
                bubble.appendChild(img);
            } else {
                bubble.appendChild(makeFileCardBody(record, C.TEXT.imageFrom + who));
                bubble.classList.add('file-card');
                bubble.classList.remove('image-box');
            }
            const path = str(record.content);
            bubble.dataset.file = path;
            bubble.addEventListener('click', function () { C.callBridge('openChatFile', path); });
        } else if (type === 'File') {
            bubble = node('button', 'bubble file-card');
            bubble.type = 'button';
            bubble.appendChild(sr);
            bubble.appendChild(makeFileCardBody(record));
            const path = str(record.content);
            bubble.dataset.file = path;
            bubble.setAttribute('aria-label', C.TEXT.openFile + str(record.filename) + ', ' + str(record.filesize));
            bubble.addEventListener('click', function () { C.callBridge('openChatFile', path); });
        } else {
            bubble = node('div', 'bubble');
            bubble.appendChild(sr);
            makeTextContent(bubble, record);
        }
        item.appendChild(bubble);

        if (options.live && !outgoing && record.evaluate === true && type !== 'File' && type !== 'Image')
            item.appendChild(makeRating());
        if (options.live && Array.isArray(record.msgList) && record.msgList.length)
            item.appendChild(makeChips(record.msgList));
        if (outgoing && options.live)
            C.trackOutgoing(item, record);
        return item;
    };

    function makeFileCardBody(record, fallbackName) {
        const body = node('span', 'file-body');
        const icon = node('span', 'file-icon');
        icon.setAttribute('aria-hidden', 'true');
        const url = C.safeImageUrl(record.fileIcon);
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
        const title = node('span', 'file-name', C.shortName(name, 34));
        title.title = name;
        text.appendChild(title);
        // A received file is shown while it downloads and again when done.
        const fileState = str(record.state);
        text.appendChild(node('span', 'file-size', fileState === 'downloading' ? C.TEXT.downloading
            : fileState === 'failed' ? C.TEXT.downloadFailed : C.sizeLabel(str(record.filesize))));
        body.appendChild(text);
        return body;
    }

    // Adds one record at the end of log (the live log unless a batch is
    // being built).
    C.addRecord = function (record, live, log) {
        if (!C.isObject(record))
            return null;
        log = log || C.el.log;
        const date = C.parseTime(record.datetime) || new Date();
        let group = log.lastElementChild;
        const sameGroup = group && group.classList.contains('group') && group.dataset.sender === senderKey(record)
            && date.getTime() - Number(group.dataset.lastTime || group.dataset.time) <= GROUP_WINDOW_MS
            && C.dayKey(new Date(Number(group.dataset.time))) === C.dayKey(date);
        if (!sameGroup) {
            C.ensureDay(log, date);
            group = makeGroup(record, date);
            log.appendChild(group);
        }
        group.dataset.lastTime = String(date.getTime());
        const item = C.makeBubble(record, date, { live: live });
        group.querySelector('.stack').appendChild(item);
        if (log === C.el.log)
            C.state.items += 1;
        return item;
    };

    // --- chips and rating ---------------------------------------------------------------
    function questionText(entry) {
        if (typeof entry === 'string')
            return entry;
        if (C.isObject(entry))
            return str(entry.question || entry.title || entry.content || entry.text);
        return '';
    }

    function makeChips(list) {
        const wrap = node('div', 'chips');
        wrap.setAttribute('role', 'group');
        wrap.setAttribute('aria-label', C.TEXT.suggested);
        list.forEach(function (entry) {
            const text = questionText(entry).trim();
            if (!text)
                return;
            const chip = node('button', 'chip', text);
            chip.type = 'button';
            chip.addEventListener('click', function () {
                if (wrap.classList.contains('inert'))
                    return;
                C.retireChips();
                C.callBridge('setQuestion', JSON.stringify({ question: text }));
            });
            wrap.appendChild(chip);
        });
        C.state.chipSets.push(wrap);
        return wrap;
    }

    C.retireChips = function () {
        C.state.chipSets.forEach(function (wrap) {
            wrap.classList.add('inert');
            wrap.querySelectorAll('button').forEach(function (b) { b.disabled = true; });
        });
        C.state.chipSets = [];
    };

    let ratingCount = 0;
    function makeRating() {
        const wrap = node('div', 'rating');
        wrap.setAttribute('role', 'group');
        const label = node('span', 'rating-label', C.TEXT.helpfulQuestion);
        label.id = 'rating-' + (++ratingCount);
        wrap.setAttribute('aria-labelledby', label.id);
        wrap.appendChild(label);
        [[RATING_HELPFUL, C.TEXT.helpful, 'up'], [RATING_NOT_HELPFUL, C.TEXT.notHelpful, 'down']].forEach(function (o) {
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
                label.textContent = C.TEXT.thanks;
                C.announce(C.TEXT.thanks);
                C.callBridge('robotServiceEvaluation', o[0]);
            });
            wrap.appendChild(b);
        });
        return wrap;
    }

    // --- empty state, status lines -------------------------------------------------------
    C.updateEmpty = function () {
        C.el.empty.hidden = C.el.log.childElementCount > 0;
    };

    C.systemLine = function (text, date, code) {
        const line = node('div', 'system');
        line.setAttribute('role', 'status');
        line.dataset.code = String(code);
        line.appendChild(node('span', 'system-text', text));
        if (date) {
            const t = node('time', 'system-time', C.clockText(date));
            t.dateTime = C.isoTime(date);
            line.appendChild(t);
        }
        return line;
    };
})(window.TssChat = window.TssChat || {});
