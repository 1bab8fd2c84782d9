// SPDX-License-Identifier: GPL-3.0-or-later
//
// Small helpers: elements, times and names, and the content builder.
//
// Everything the server or the user wrote is shown through buildContent(),
// which makes fresh text nodes, line breaks and the program's own emoticon
// images; no text ever goes through an HTML parser (the page's policy
// forbids it outright).

'use strict';

(function (C) {
    const MAX_IMAGE_URL = 256 * 1024;

    C.node = function (tag, className, text) {
        const e = document.createElement(tag);
        if (className)
            e.className = className;
        if (text !== undefined && text !== null)
            e.textContent = String(text);
        return e;
    };

    C.str = function (value) {
        return typeof value === 'string' ? value : (value === undefined || value === null ? '' : String(value));
    };

    C.isObject = function (value) {
        return value !== null && typeof value === 'object' && !Array.isArray(value);
    };

    const pad = C.pad = function (n) {
        return n < 10 ? '0' + n : String(n);
    };

    // A page text with its %1 filled in.
    C.fill = function (text, value) {
        return C.str(text).replace('%1', C.str(value));
    };

    // "yyyy.MM.dd hh:mm:ss" or "hh:mm:ss" (today) -> Date; null when neither.
    C.parseTime = function (text) {
        text = C.str(text).trim();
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
    };

    C.dayKey = function (date) {
        return date.getFullYear() + '-' + pad(date.getMonth() + 1) + '-' + pad(date.getDate());
    };

    C.isoTime = function (date) {
        return C.dayKey(date) + 'T' + pad(date.getHours()) + ':' + pad(date.getMinutes()) + ':' + pad(date.getSeconds());
    };

    C.dayLabel = function (date) {
        const today = new Date();
        const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
        if (C.dayKey(date) === C.dayKey(today))
            return C.TEXT.today;
        if (C.dayKey(date) === C.dayKey(yesterday))
            return C.TEXT.yesterday;
        return date.toLocaleDateString(document.documentElement.lang || undefined,
                                       { year: 'numeric', month: 'short', day: 'numeric' });
    };

    C.clockText = function (date) {
        return pad(date.getHours()) + ':' + pad(date.getMinutes());
    };

    // Middle ellipsis keeps a file name's start and its extension.
    C.shortName = function (name, max) {
        name = C.str(name);
        if (name.length <= max)
            return name;
        const keep = max - 1;
        const tail = Math.min(Math.floor(keep / 2), 12);
        return name.slice(0, keep - tail) + '…' + name.slice(name.length - tail);
    };

    C.safeImageUrl = function (url) {
        url = C.str(url);
        return url.length <= MAX_IMAGE_URL && /^data:image\/(png|gif|jpeg|webp);base64,[A-Za-z0-9+/]+={0,2}$/.test(url)
            ? url : '';
    };

    // Files the user sends carry their size as a bare byte count; the other
    // side's come as text ("2Kb"), shown as they are.
    C.sizeLabel = function (text) {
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
    };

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
            const link = C.node('button', 'link', url);
            link.type = 'button';
            link.title = url;
            link.addEventListener('click', function () { C.callBridge('openBrowser', url); });
            parent.appendChild(link);
            last = m.index + url.length;
        }
        if (last < text.length)
            parent.appendChild(document.createTextNode(text.slice(last)));
    }

    // codes: escape codes of the emoticons in order, when the program sent them.
    C.buildContent = function (content, codes) {
        const fragment = document.createDocumentFragment();
        const text = C.str(content);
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
                const src = C.safeImageUrl(m[1]);
                if (src) {
                    made = document.createElement('img');
                    made.className = 'expression-icon';
                    made.src = src;
                    const code = Array.isArray(codes) ? C.str(codes[image]) : '';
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
    };

    // The text a message was typed as: emoticons back as their codes.
    C.sourceText = function (bubble) {
        let out = '';
        const content = bubble.querySelector('.content');
        if (!content)
            return out;
        content.childNodes.forEach(function (n) {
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
    };
})(window.TssChat = window.TssChat || {});
