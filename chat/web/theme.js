// SPDX-License-Identifier: GPL-3.0-or-later
//
// Theme, brand colour and fonts, as the program pushes them.

'use strict';

(function (C) {
    const MAX_FONT_NAME = 128;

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

    function pad16(n) {
        const s = n.toString(16);
        return s.length < 2 ? '0' + s : s;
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
})(window.TssChat = window.TssChat || {});
