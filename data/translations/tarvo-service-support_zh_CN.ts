<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ArchiveExport</name>
    <message>
        <source>Support</source>
        <translation>客服</translation>
    </message>
    <message>
        <source>Picture</source>
        <translation>图片</translation>
    </message>
    <message>
        <source>File</source>
        <translation>文件</translation>
    </message>
    <message>
        <source>You</source>
        <translation>我</translation>
    </message>
    <message>
        <source>Ticket %1</source>
        <translation>工单 %1</translation>
    </message>
    <message>
        <source>Sent: %1</source>
        <translation>发送时间：%1</translation>
    </message>
    <message>
        <source>Title: %1</source>
        <translation>标题：%1</translation>
    </message>
    <message>
        <source>Category: %1</source>
        <translation>分类：%1</translation>
    </message>
    <message>
        <source>Sent to: %1</source>
        <translation>发送至：%1</translation>
    </message>
    <message>
        <source>(not recorded)</source>
        <translation>（未记录）</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Size (bytes)</source>
        <translation>大小（字节）</translation>
    </message>
    <message>
        <source>Files sent with it: %1</source>
        <translation>随附发送的文件：%1 个</translation>
    </message>
    <message>
        <source>(number not received)</source>
        <translation>（未收到编号）</translation>
    </message>
    <message>
        <source>No number came back for this ticket: the server may have filed it.</source>
        <translation>未收到此工单的编号：服务器可能已受理该工单。</translation>
    </message>
</context>
<context>
    <name>ArchiveIndex</name>
    <message>
        <source>The history of %1 could not be read.</source>
        <translation>无法读取 %1 的历史记录。</translation>
    </message>
    <message>
        <source>The record of sent tickets could not be read.</source>
        <translation>无法读取已提交工单的记录。</translation>
    </message>
    <message>
        <source>The search index was damaged and has been built again from the history.</source>
        <translation>搜索索引已损坏，已根据历史记录重新建立。</translation>
    </message>
    <message>
        <source>Lines of the history of %1 could not be read and are left out (%2).</source>
        <translation>%1 的历史记录中有无法读取的行，已略过（%2 行）。</translation>
    </message>
</context>
<context>
    <name>ArchiveWindow</name>
    <message>
        <source>Today</source>
        <translation>今天</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>昨天</translation>
    </message>
    <message>
        <source>History</source>
        <translation>历史记录</translation>
    </message>
    <message>
        <source>&amp;Search:</source>
        <translation>搜索(&amp;S)：</translation>
    </message>
    <message>
        <source>Messages, file names and tickets</source>
        <translation>消息、文件名和工单</translation>
    </message>
    <message>
        <source>Search the history</source>
        <translation>搜索历史记录</translation>
    </message>
    <message>
        <source>Conversations and tickets</source>
        <translation>会话和工单</translation>
    </message>
    <message>
        <source>Transcript</source>
        <translation>会话内容</translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation>导出(&amp;E)</translation>
    </message>
    <message>
        <source>As text…</source>
        <translation>导出为文本…</translation>
    </message>
    <message>
        <source>As HTML with pictures…</source>
        <translation>导出为含图片的 HTML…</translation>
    </message>
    <message>
        <source>As PDF…</source>
        <translation>导出为 PDF…</translation>
    </message>
    <message>
        <source>Days from… to…</source>
        <translation>按日期范围导出…</translation>
    </message>
    <message>
        <source>&amp;Check a file…</source>
        <translation>核对文件(&amp;C)…</translation>
    </message>
    <message>
        <source>Compare a file on this computer with what was sent</source>
        <translation>将本机上的文件与已发送的内容进行比对</translation>
    </message>
    <message>
        <source>&amp;Forget</source>
        <translation>删除(&amp;F)</translation>
    </message>
    <message>
        <source>This conversation…</source>
        <translation>此会话…</translation>
    </message>
    <message>
        <source>This day…</source>
        <translation>当天…</translation>
    </message>
    <message>
        <source>Everything…</source>
        <translation>全部…</translation>
    </message>
    <message>
        <source>Close</source>
        <comment>button</comment>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Online Support</source>
        <translation>在线客服</translation>
    </message>
    <message>
        <source>Ticket %1 · %2</source>
        <translation>工单 %1 · %2</translation>
    </message>
    <message>
        <source>Nothing yet: conversations and tickets appear here.</source>
        <translation>暂无记录：会话和工单会显示在这里。</translation>
    </message>
    <message>
        <source>Ticket %1</source>
        <translation>工单 %1</translation>
    </message>
    <message>
        <source>No match in the history.</source>
        <translation>历史记录中没有匹配项。</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>客服</translation>
    </message>
    <message>
        <source>Picture: %1</source>
        <translation>图片：%1</translation>
    </message>
    <message>
        <source>File: %1</source>
        <translation>文件：%1</translation>
    </message>
    <message>
        <source>Sent: %1, %2</source>
        <translation>已发送：%1，%2</translation>
    </message>
    <message>
        <source>To: %1</source>
        <translation>发送至：%1</translation>
    </message>
    <message>
        <source>not known (the file had changed or was gone)</source>
        <translation>未知（文件已更改或已不存在）</translation>
    </message>
    <message>
        <source>Conversation of %1, %2</source>
        <translation>%1 %2 的会话</translation>
    </message>
    <message>
        <source>Support history, %1 to %2</source>
        <translation>服务支持历史记录，%1 至 %2</translation>
    </message>
    <message>
        <source>Text (*.txt)</source>
        <translation>文本 (*.txt)</translation>
    </message>
    <message>
        <source>Web page (*.html)</source>
        <translation>网页 (*.html)</translation>
    </message>
    <message>
        <source>PDF (*.pdf)</source>
        <translation>PDF (*.pdf)</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>导出</translation>
    </message>
    <message>
        <source>ticket-%1</source>
        <translation>工单-%1</translation>
    </message>
    <message>
        <source>conversation-%1</source>
        <translation>会话-%1</translation>
    </message>
    <message>
        <source>The export could not be written to %1.</source>
        <translation>无法将导出内容写入 %1。</translation>
    </message>
    <message>
        <source>Export days</source>
        <translation>按日期导出</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>文本</translation>
    </message>
    <message>
        <source>HTML with pictures</source>
        <translation>含图片的 HTML</translation>
    </message>
    <message>
        <source>PDF</source>
        <translation>PDF</translation>
    </message>
    <message>
        <source>&amp;From:</source>
        <translation>从(&amp;F)：</translation>
    </message>
    <message>
        <source>&amp;To:</source>
        <translation>至(&amp;T)：</translation>
    </message>
    <message>
        <source>F&amp;ormat:</source>
        <translation>格式(&amp;O)：</translation>
    </message>
    <message>
        <source>support-history-%1-%2</source>
        <translation>服务支持历史记录-%1-%2</translation>
    </message>
    <message>
        <source>Choose the file to check</source>
        <translation>选择要核对的文件</translation>
    </message>
    <message>
        <source>%1 could not be read.</source>
        <translation>无法读取 %1。</translation>
    </message>
    <message>
        <source>%1 is exactly the file sent as %2 (SHA-256 %3).</source>
        <translation>%1 与作为 %2 发送的文件完全一致（SHA-256 %3）。</translation>
    </message>
    <message>
        <source>No file was sent here.</source>
        <translation>这里没有发送过文件。</translation>
    </message>
    <message>
        <source>%1 is none of the files sent here (%2). Its SHA-256 is %3.</source>
        <translation>%1 与这里发送的任何文件（%2）都不一致。它的 SHA-256 为 %3。</translation>
    </message>
    <message>
        <source>Forget</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>button</comment>
        <translation>取消</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>button</comment>
        <translation>确定</translation>
    </message>
    <message>
        <source>Forget conversation</source>
        <comment>button</comment>
        <translation>删除会话</translation>
    </message>
    <message>
        <source>The conversation could not be deleted.</source>
        <translation>无法删除该会话。</translation>
    </message>
    <message>
        <source>Forget every conversation of %1? They are deleted from this computer and cannot be brought back.</source>
        <translation>删除 %1 的所有会话？它们将从本机删除，且无法恢复。</translation>
    </message>
    <message>
        <source>Forget day</source>
        <comment>button</comment>
        <translation>删除当天</translation>
    </message>
    <message>
        <source>The day could not be deleted.</source>
        <translation>无法删除当天的记录。</translation>
    </message>
    <message>
        <source>Forget everything? Every conversation, the record of the tickets sent and the checksums of the files sent are deleted from this computer and cannot be brought back. The tickets themselves stay with the support team.</source>
        <translation>删除全部记录？所有会话、已提交工单的记录以及已发送文件的校验值都将从本机删除，且无法恢复。工单本身仍保留在客服团队处。</translation>
    </message>
    <message>
        <source>Forget everything</source>
        <comment>button</comment>
        <translation>全部删除</translation>
    </message>
    <message>
        <source>Not everything could be deleted.</source>
        <translation>部分记录无法删除。</translation>
    </message>
    <message>
        <source>Choose a conversation or a ticket.</source>
        <translation>请选择一个会话或工单。</translation>
    </message>
    <message>
        <source>%1–%2 · %3 · messages: %4</source>
        <translation>%1–%2 · %3 · %4 条消息</translation>
    </message>
    <message>
        <source>files: %1</source>
        <translation>%1 个文件</translation>
    </message>
    <message>
        <source>Forget the conversation of %1 at %2? Its messages (%3) are deleted from this computer and cannot be brought back.</source>
        <translation>删除 %1 %2 的会话？其消息（%3 条）将从本机删除，且无法恢复。</translation>
    </message>
</context>
<context>
    <name>AttachmentList</name>
    <message>
        <source>Each one ≤ 10 MB</source>
        <translation>单个附件 ≤ 10 MB</translation>
    </message>
    <message>
        <source>Attachments cannot be files with 0 bytes</source>
        <translation>附件不能是 0 字节的文件</translation>
    </message>
    <message>
        <source>.svg files are not supported</source>
        <translation>不支持 .svg 文件</translation>
    </message>
    <message>
        <source>Attachments ≤ 4 pcs</source>
        <translation>附件 ≤ 4 个</translation>
    </message>
</context>
<context>
    <name>CapturePreviewDialog</name>
    <message>
        <source>Capture what just happened</source>
        <translation>记录刚才发生的情况</translation>
    </message>
    <message>
        <source>The journal of the last minutes and the services that failed, with personal details replaced. Only what you attach leaves this computer.</source>
        <translation>最近几分钟的系统日志和失败的服务，个人信息已替换。只有您附加的内容才会离开本机。</translation>
    </message>
    <message>
        <source>Minutes before now:</source>
        <translation>截至现在的分钟数：</translation>
    </message>
    <message>
        <source>Minutes before now</source>
        <translation>截至现在的分钟数</translation>
    </message>
    <message>
        <source>Capture again</source>
        <translation>重新记录</translation>
    </message>
    <message>
        <source>Capture status</source>
        <translation>记录状态</translation>
    </message>
    <message>
        <source>Replace before sending:</source>
        <translation>发送前替换：</translation>
    </message>
    <message>
        <source>Text to be attached</source>
        <translation>将要附加的文本</translation>
    </message>
    <message>
        <source>Only the beginning is shown; the whole text is attached with the same replacements.</source>
        <translation>仅显示开头部分；附加的完整文本采用相同的替换。</translation>
    </message>
    <message>
        <source>Include a screenshot</source>
        <translation>附带屏幕截图</translation>
    </message>
    <message>
        <source>Screenshot to be attached</source>
        <translation>将要附加的截图</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>button</comment>
        <translation>取消</translation>
    </message>
    <message>
        <source>Attach</source>
        <comment>button</comment>
        <translation>附加</translation>
    </message>
    <message>
        <source>Gathering…</source>
        <translation>正在收集…</translation>
    </message>
    <message numerus="yes">
        <source>%n journal entries</source>
        <translation>
            <numerusform>%n 条日志记录</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n failed services</source>
        <translation>
            <numerusform>%n 个失败的服务</numerusform>
        </translation>
    </message>
    <message>
        <source>the journal could not be read completely</source>
        <translation>系统日志未能完整读取</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1（%2）</translation>
    </message>
    <message>
        <source>Nothing has been captured yet.</source>
        <translation>尚未记录任何内容。</translation>
    </message>
    <message>
        <source>The folder %1 cannot be created.</source>
        <translation>无法创建文件夹 %1。</translation>
    </message>
    <message>
        <source>The capture could not be saved: %1</source>
        <translation>无法保存记录：%1</translation>
    </message>
    <message>
        <source>The screenshot could not be saved</source>
        <translation>无法保存截图</translation>
    </message>
</context>
<context>
    <name>CategoryPicker</name>
    <message>
        <source>Categories unavailable</source>
        <translation>分类暂不可用</translation>
    </message>
    <message>
        <source>Loading categories...</source>
        <translation>正在加载分类...</translation>
    </message>
</context>
<context>
    <name>ChatView</name>
    <message>
        <source>The chat page cannot be shown on this system.</source>
        <translation>此系统无法显示聊天页面。</translation>
    </message>
</context>
<context>
    <name>ConnectivityCheck</name>
    <message>
        <source>Checking the connection…</source>
        <translation>正在检查连接…</translation>
    </message>
    <message>
        <source>The support server answers: the connection works now.</source>
        <translation>支持服务器已响应：连接现在正常。</translation>
    </message>
    <message>
        <source>This computer is not connected to a network.</source>
        <translation>本机未连接到网络。</translation>
    </message>
    <message>
        <source>This computer is connected to a network, but the network does not reach the internet.</source>
        <translation>本机已连接网络，但该网络无法访问互联网。</translation>
    </message>
    <message>
        <source>The network asks you to sign in on its own page before it lets you reach the internet.</source>
        <translation>该网络要求您先在其登录页面登录，然后才能访问互联网。</translation>
    </message>
    <message>
        <source>The support server&apos;s name %1 cannot be looked up: name resolution (DNS) does not work on this network.</source>
        <translation>无法解析支持服务器的名称 %1：此网络上的域名解析（DNS）不可用。</translation>
    </message>
    <message>
        <source>The support server %1 refuses connections: the service is down.</source>
        <translation>支持服务器 %1 拒绝连接：服务已停止。</translation>
    </message>
    <message>
        <source>The support server %1 cannot be reached: a firewall may be blocking the way, or the server is down.</source>
        <translation>无法访问支持服务器 %1：可能被防火墙阻挡，或服务器已停止。</translation>
    </message>
    <message>
        <source>The proxy server this computer uses does not let the connection through.</source>
        <translation>本机使用的代理服务器不允许此连接通过。</translation>
    </message>
    <message>
        <source>The support server&apos;s certificate has expired, so the connection is not safe.</source>
        <translation>支持服务器的证书已过期，连接不安全。</translation>
    </message>
    <message>
        <source>The support server&apos;s certificate is made out to another name, so the connection is not safe.</source>
        <translation>支持服务器的证书颁发给了其他名称，连接不安全。</translation>
    </message>
    <message>
        <source>The support server&apos;s certificate is self-signed and not trusted, so the connection is not safe.</source>
        <translation>支持服务器的证书是自签名的，不受信任，连接不安全。</translation>
    </message>
    <message>
        <source>The support server&apos;s certificate is not trusted, so the connection is not safe.</source>
        <translation>支持服务器的证书不受信任，连接不安全。</translation>
    </message>
    <message>
        <source>A secure connection to the support server could not be set up.</source>
        <translation>无法与支持服务器建立安全连接。</translation>
    </message>
    <message>
        <source>The support server is reachable but out of service for now (HTTP 503).</source>
        <translation>支持服务器可以访问，但暂时停止服务（HTTP 503）。</translation>
    </message>
    <message>
        <source>The support server is reachable but answers with an error (HTTP %1).</source>
        <translation>支持服务器可以访问，但返回了错误（HTTP %1）。</translation>
    </message>
    <message>
        <source>The support server accepts the connection but does not answer.</source>
        <translation>支持服务器接受了连接，但没有响应。</translation>
    </message>
    <message>
        <source>The support server works, but every agent is busy right now.</source>
        <translation>支持服务器工作正常，但目前所有客服都在忙。</translation>
    </message>
    <message>
        <source>The support server works, but no agent is at work right now.</source>
        <translation>支持服务器工作正常，但目前没有客服在岗。</translation>
    </message>
</context>
<context>
    <name>ConnectivityNotice</name>
    <message>
        <source>Connection check</source>
        <translation>连接检查</translation>
    </message>
    <message>
        <source>Open the sign-in page</source>
        <translation>打开登录页面</translation>
    </message>
    <message>
        <source>Check again</source>
        <translation>重新检查</translation>
    </message>
</context>
<context>
    <name>ConsultationForm</name>
    <message>
        <source>Category</source>
        <translation>类别</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>标题</translation>
    </message>
    <message>
        <source>Content</source>
        <translation>内容</translation>
    </message>
    <message>
        <source>(Required) Input the title you want to consult or suggest</source>
        <translation>（必填）请输入您要咨询或建议的标题</translation>
    </message>
    <message>
        <source>(Required)
* Please write the detailed description
* You can attach screenshots, videos, and GIFs (using Screen Capture)</source>
        <translation>（必填）
* 请详细描述您的问题
* 可以添加截图、视频和动图（使用截图录屏）</translation>
    </message>
    <message>
        <source>Add attachments</source>
        <translation>添加附件</translation>
    </message>
    <message>
        <source>(Each one ≤ 10 MB)</source>
        <translation>（单个 ≤ 10 MB）</translation>
    </message>
    <message>
        <source>Upload log</source>
        <translation>上传日志</translation>
    </message>
    <message>
        <source>(Your personal information will not be collected when uploading logs)</source>
        <translation>（上传日志时不会收集您的个人信息）</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>邮箱</translation>
    </message>
    <message>
        <source>(Required) Write down your email to get the progress timely</source>
        <translation>（必填）请留下邮箱，以便及时获取处理进度</translation>
    </message>
    <message>
        <source>Please waiting...</source>
        <translation>请稍候...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>button</comment>
        <translation>取消</translation>
    </message>
    <message>
        <source>What is sent?</source>
        <comment>button</comment>
        <translation>发送哪些内容？</translation>
    </message>
    <message>
        <source>Show exactly what leaves this computer with the ticket</source>
        <translation>查看随工单离开本机的全部内容</translation>
    </message>
    <message>
        <source>Reset</source>
        <comment>button</comment>
        <translation>重置</translation>
    </message>
    <message>
        <source>Submit</source>
        <comment>button</comment>
        <translation>提交</translation>
    </message>
    <message>
        <source>Category, second level</source>
        <translation>分类（第二级）</translation>
    </message>
    <message>
        <source>Category, third level</source>
        <translation>分类（第三级）</translation>
    </message>
    <message>
        <source>My tickets</source>
        <comment>button</comment>
        <translation>我的工单</translation>
    </message>
    <message>
        <source>The tickets sent from this computer</source>
        <translation>从本机发送的工单</translation>
    </message>
    <message>
        <source>History</source>
        <comment>button</comment>
        <translation>历史记录</translation>
    </message>
    <message>
        <source>Every conversation and ticket, searchable</source>
        <translation>所有会话和工单，可搜索</translation>
    </message>
    <message>
        <source>Capture what just happened</source>
        <translation>记录刚才发生的情况</translation>
    </message>
    <message>
        <source>Attach the system log of the last minutes, with personal details replaced</source>
        <translation>附加最近几分钟的系统日志，个人信息已替换</translation>
    </message>
    <message>
        <source>Collecting the system log...</source>
        <translation>正在收集系统日志...</translation>
    </message>
    <message>
        <source>%1 of %2 sent</source>
        <translation>已发送 %1 / %2</translation>
    </message>
</context>
<context>
    <name>ContactUs</name>
    <message>
        <source>Contact Us</source>
        <translation>联系我们</translation>
    </message>
    <message>
        <source>After selecting the category you want to consult below, the contact information of the matching support team member will be shown. You can call, email, or scan the QR code via your personal WeChat, and seek online one-to-one consulting services.</source>
        <translation>在下方选择您要咨询的类别后，将显示对应支持团队成员的联系方式。您可以拨打电话、发送邮件，或通过个人微信扫描二维码，获得一对一在线咨询服务。</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>类别</translation>
    </message>
    <message>
        <source>The support contact of the chosen product category is shown below.</source>
        <translation>下方显示所选产品类别的支持联系人。</translation>
    </message>
    <message>
        <source>Product category</source>
        <translation>产品类别</translation>
    </message>
    <message>
        <source>Product series</source>
        <translation>产品系列</translation>
    </message>
    <message>
        <source>Product model</source>
        <translation>产品型号</translation>
    </message>
    <message>
        <source>TARVO Support Team</source>
        <translation>TARVO 支持团队</translation>
    </message>
    <message>
        <source>Support hotline</source>
        <translation>支持热线</translation>
    </message>
    <message>
        <source>Copy the hotline number</source>
        <translation>复制热线号码</translation>
    </message>
    <message>
        <source>Puts %1 on the clipboard</source>
        <translation>将 %1 复制到剪贴板</translation>
    </message>
    <message>
        <source>Hotline number copied</source>
        <translation>热线号码已复制</translation>
    </message>
    <message>
        <source>Write an e-mail to %1</source>
        <translation>给 %1 写邮件</translation>
    </message>
    <message>
        <source>Support e-mail: %1</source>
        <translation>支持邮箱：%1</translation>
    </message>
    <message>
        <source>Opens your mail program</source>
        <translation>打开您的邮件程序</translation>
    </message>
    <message>
        <source>Copy the e-mail address</source>
        <translation>复制邮箱地址</translation>
    </message>
    <message>
        <source>E-mail address copied</source>
        <translation>邮箱地址已复制</translation>
    </message>
    <message>
        <source>Support website: %1</source>
        <translation>支持网站：%1</translation>
    </message>
    <message>
        <source>Opens the website in your web browser</source>
        <translation>在网页浏览器中打开网站</translation>
    </message>
    <message>
        <source>QR code: %1</source>
        <translation>二维码：%1</translation>
    </message>
    <message>
        <source>Official Accounts</source>
        <translation>官方公众号</translation>
    </message>
    <message>
        <source>Scan it with your phone to follow the support organisation.</source>
        <translation>用手机扫描以关注支持机构。</translation>
    </message>
    <message>
        <source>Scan it with your phone to reach the support person of %1.</source>
        <translation>用手机扫描以联系 %1 的支持人员。</translation>
    </message>
    <message>
        <source>Loading the QR code…</source>
        <translation>正在加载二维码…</translation>
    </message>
    <message>
        <source>This category has no QR code.</source>
        <translation>此类别没有二维码。</translation>
    </message>
</context>
<context>
    <name>CustomerChatWidget</name>
    <message>
        <source>Online Support</source>
        <translation>在线客服</translation>
    </message>
    <message>
        <source>.svg files are not supported</source>
        <translation>不支持 .svg 文件</translation>
    </message>
    <message>
        <source>Attachments cannot be files with 0 bytes</source>
        <translation>附件不能是 0 字节的文件</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Import File</source>
        <translation>导入文件</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>消息</translation>
    </message>
    <message>
        <source>No more than 10 MB please</source>
        <translation>请不要超过 10 MB</translation>
    </message>
    <message>
        <source>Only files can be sent, not folders</source>
        <translation>只能发送文件，不能发送文件夹</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>打开文件</translation>
    </message>
    <message>
        <source>Open file</source>
        <translation>打开文件</translation>
    </message>
    <message>
        <source>Save as</source>
        <translation>另存为</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>全选</translation>
    </message>
    <message>
        <source>Send</source>
        <comment>button</comment>
        <translation>发送</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>button</comment>
        <translation>确定</translation>
    </message>
    <message>
        <source>Open chat</source>
        <translation>打开对话</translation>
    </message>
    <message>
        <source>Send a screenshot</source>
        <translation>发送截图</translation>
    </message>
    <message>
        <source>Send version information</source>
        <translation>发送版本信息</translation>
    </message>
    <message>
        <source>System versions</source>
        <translation>系统版本</translation>
    </message>
    <message>
        <source>The file cannot be read</source>
        <translation>无法读取该文件</translation>
    </message>
    <message>
        <source>The file could not be saved: %1</source>
        <translation>无法保存文件：%1</translation>
    </message>
    <message>
        <source>The file no longer exists</source>
        <translation>该文件已不存在</translation>
    </message>
    <message>
        <source>The screen could not be captured</source>
        <translation>无法截取屏幕</translation>
    </message>
    <message>
        <source>The screenshot could not be saved</source>
        <translation>无法保存截图</translation>
    </message>
    <message>
        <source>Welcome to contact us, please describe your questions, and press Enter to send messages</source>
        <translation>欢迎咨询，请描述您的问题，按回车键发送消息</translation>
    </message>
    <message>
        <source>%1 is at your service</source>
        <translation>%1 为您服务</translation>
    </message>
    <message>
        <source>View history</source>
        <translation>查看历史消息</translation>
    </message>
    <message>
        <source>Talk to a real agent</source>
        <translation>转人工客服</translation>
    </message>
    <message>
        <source>Cannot send an empty message</source>
        <translation>不能发送空消息</translation>
    </message>
    <message>
        <source>Cannot send messages more than 1000 characters </source>
        <translation>不能发送超过 1000 个字符的消息</translation>
    </message>
    <message>
        <source>Network error - Cannot send messages</source>
        <translation>网络错误，无法发送消息</translation>
    </message>
    <message>
        <source>Customer service is busy, please wait patiently</source>
        <translation>客服忙，请耐心等待</translation>
    </message>
    <message>
        <source>Online service is not available now</source>
        <translation>在线客服暂时不可用</translation>
    </message>
    <message>
        <source>Session created</source>
        <translation>会话已建立</translation>
    </message>
    <message>
        <source>Sent you a picture</source>
        <translation>给您发送了一张图片</translation>
    </message>
    <message>
        <source>Sent you a file</source>
        <translation>给您发送了一个文件</translation>
    </message>
    <message>
        <source>Session closed</source>
        <translation>会话已结束</translation>
    </message>
    <message>
        <source>Waiting for network</source>
        <translation>等待网络</translation>
    </message>
    <message>
        <source>Reconnecting…</source>
        <translation>正在重新连接…</translation>
    </message>
    <message>
        <source>Reconnecting… next try at %1</source>
        <translation>正在重新连接… 下次尝试时间 %1</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>今天</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>昨天</translation>
    </message>
    <message>
        <source>You</source>
        <translation>我</translation>
    </message>
    <message>
        <source>Sending…</source>
        <translation>发送中…</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>已发送</translation>
    </message>
    <message>
        <source>Not sent</source>
        <translation>未发送</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>Retry sending: </source>
        <translation>重新发送：</translation>
    </message>
    <message>
        <source>New messages</source>
        <translation>新消息</translation>
    </message>
    <message>
        <source>Was this answer helpful?</source>
        <translation>这个回答有帮助吗？</translation>
    </message>
    <message>
        <source>Helpful</source>
        <translation>有帮助</translation>
    </message>
    <message>
        <source>Not helpful</source>
        <translation>没有帮助</translation>
    </message>
    <message>
        <source>Thanks for your feedback</source>
        <translation>感谢您的反馈</translation>
    </message>
    <message>
        <source>Connecting you to an agent…</source>
        <translation>正在为您转接人工客服…</translation>
    </message>
    <message>
        <source>Open file </source>
        <translation>打开文件 </translation>
    </message>
    <message>
        <source>Image from </source>
        <translation>图片来自 </translation>
    </message>
    <message>
        <source>Suggested questions</source>
        <translation>推荐问题</translation>
    </message>
    <message>
        <source>Online</source>
        <translation>在线</translation>
    </message>
    <message>
        <source>Downloading…</source>
        <translation>正在下载…</translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation>下载失败</translation>
    </message>
    <message>
        <source>Connecting to support…</source>
        <translation>正在连接客服…</translation>
    </message>
    <message>
        <source>Conversation</source>
        <translation>会话</translation>
    </message>
    <message>
        <source>Waiting for a reply from %1…</source>
        <translation>等待 %1 回复…</translation>
    </message>
    <message>
        <source>Waiting for an agent: %1</source>
        <translation>正在等待客服：%1</translation>
    </message>
    <message>
        <source>Leave a message on Consults</source>
        <translation>去留言咨询</translation>
    </message>
    <message>
        <source>Show the whole message</source>
        <translation>显示完整消息</translation>
    </message>
    <message>
        <source>%1 joined the conversation</source>
        <translation>%1 已加入会话</translation>
    </message>
    <message>
        <source>Message not sent</source>
        <translation>消息未发送</translation>
    </message>
    <message>
        <source>Capture what just happened</source>
        <translation>记录刚才发生的情况</translation>
    </message>
    <message>
        <source>Send the system log of the last minutes, with personal details replaced</source>
        <translation>发送最近几分钟的系统日志，个人信息已替换</translation>
    </message>
    <message>
        <source>Saved chat messages were damaged: %1 recovered, %2 lost</source>
        <translation>已保存的聊天消息已损坏：恢复 %1 条，丢失 %2 条</translation>
    </message>
    <message>
        <source>History</source>
        <translation>历史记录</translation>
    </message>
    <message>
        <source>The support server answers, but the chat&apos;s connection is not back yet; the chat keeps trying.</source>
        <translation>支持服务器有响应，但聊天连接尚未恢复，正在继续重试。</translation>
    </message>
</context>
<context>
    <name>EnclosureFrame</name>
    <message>
        <source>Remove %1</source>
        <translation>移除 %1</translation>
    </message>
</context>
<context>
    <name>JournalExport</name>
    <message>
        <source>The log folder %1 cannot be created</source>
        <translation>无法创建日志目录 %1</translation>
    </message>
    <message>
        <source>The previous log archive cannot be removed</source>
        <translation>无法删除上次的日志压缩包</translation>
    </message>
    <message>
        <source>The log file cannot be written: %1</source>
        <translation>无法写入日志文件：%1</translation>
    </message>
    <message>
        <source>The system journal cannot be read: %1</source>
        <translation>无法读取系统日志：%1</translation>
    </message>
    <message>
        <source>The log cannot be packed: the zip program is missing</source>
        <translation>无法打包日志：缺少 zip 程序</translation>
    </message>
    <message>
        <source>The log cannot be packed: the zip program crashed</source>
        <translation>无法打包日志：zip 程序崩溃</translation>
    </message>
    <message>
        <source>The log cannot be packed: the zip program failed with status %1</source>
        <translation>无法打包日志：zip 程序失败，状态 %1</translation>
    </message>
    <message>
        <source>The log cannot be packed: no archive was written</source>
        <translation>无法打包日志：未生成压缩包</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Self-Service</source>
        <translation>自助服务</translation>
    </message>
    <message>
        <source>Consults</source>
        <translation>留言咨询</translation>
    </message>
    <message>
        <source>Online Support</source>
        <translation>在线客服</translation>
    </message>
    <message>
        <source>Contact Us</source>
        <translation>联系我们</translation>
    </message>
    <message>
        <source>History</source>
        <translation>历史记录</translation>
    </message>
</context>
<context>
    <name>MessageConsultation</name>
    <message>
        <source>Add attachments</source>
        <translation>添加附件</translation>
    </message>
    <message>
        <source>OK</source>
        <comment>button</comment>
        <translation>确定</translation>
    </message>
    <message>
        <source>The upload was cancelled. Check your e-mail before you submit the ticket again: a ticket that had already reached the server may still be answered.</source>
        <translation>已取消上传。再次提交前请先查看邮箱：已到达服务器的工单仍可能得到答复。</translation>
    </message>
    <message>
        <source>The title should be no more than 30 characters</source>
        <translation>标题不能超过30个字符</translation>
    </message>
    <message>
        <source>The ticket &quot;%1&quot; you sent earlier has reached the server after all. Its number is %2; you find it under &quot;My tickets&quot;.</source>
        <translation>您之前发送的工单“%1”最终已送达服务器，编号为 %2，可在“我的工单”中查看。</translation>
    </message>
</context>
<context>
    <name>MyTicketsDialog</name>
    <message>
        <source>My tickets</source>
        <translation>我的工单</translation>
    </message>
    <message>
        <source>The tickets sent from this computer, with what was sent of each. This list stays on this computer.</source>
        <translation>从本机发送的工单，以及每个工单发送的内容。此列表仅保存在本机。</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>编号</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>发送时间</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>标题</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>分类</translation>
    </message>
    <message>
        <source>not recorded</source>
        <translation>未记录</translation>
    </message>
    <message>
        <source>No files were sent.</source>
        <translation>未发送文件。</translation>
    </message>
    <message>
        <source>No ticket has been sent from this computer yet.</source>
        <translation>本机尚未发送过工单。</translation>
    </message>
    <message>
        <source>Copy number</source>
        <comment>button</comment>
        <translation>复制编号</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1，%2</translation>
    </message>
    <message>
        <source>%1, %2, SHA-256 %3</source>
        <translation>%1，%2，SHA-256 %3</translation>
    </message>
    <message>
        <source>Close</source>
        <comment>button</comment>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Not received</source>
        <comment>ticket number</comment>
        <translation>未收到</translation>
    </message>
    <message>
        <source>Number not received: the server may have filed it. Check your e-mail before you send it again.</source>
        <translation>未收到编号：服务器可能已受理该工单。再次发送前请先查看邮箱。</translation>
    </message>
</context>
<context>
    <name>NoNetworkWidget</name>
    <message>
        <source>No Network Connection</source>
        <translation>网络未连接</translation>
    </message>
    <message>
        <source>You may use internal network or network unavailable,</source>
        <translation>您可能正在使用内网或网络不可用，</translation>
    </message>
    <message>
        <source>and will be redirected to the Contact Us page. You also can seek help in other ways.</source>
        <translation>即将跳转到联系我们页面，您也可以通过其他方式寻求帮助。</translation>
    </message>
    <message>
        <source>(in %1s)</source>
        <translation>（%1秒后）</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>bit</source>
        <translation>位</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>服务与支持</translation>
    </message>
    <message>
        <source>Support helps users get official services and technical support in various manners.</source>
        <translation>服务与支持帮助用户通过多种方式获得官方服务和技术支持。</translation>
    </message>
</context>
<context>
    <name>Redactor</name>
    <message>
        <source>User names</source>
        <translation>用户名</translation>
    </message>
    <message>
        <source>Computer names</source>
        <translation>计算机名</translation>
    </message>
    <message>
        <source>Home folders</source>
        <translation>主目录</translation>
    </message>
    <message>
        <source>IPv4 addresses</source>
        <translation>IPv4 地址</translation>
    </message>
    <message>
        <source>IPv6 addresses</source>
        <translation>IPv6 地址</translation>
    </message>
    <message>
        <source>Hardware (MAC) addresses</source>
        <translation>硬件（MAC）地址</translation>
    </message>
    <message>
        <source>E-mail addresses</source>
        <translation>电子邮件地址</translation>
    </message>
</context>
<context>
    <name>ScreenshotPreview</name>
    <message>
        <source>Send a screenshot</source>
        <translation>发送截图</translation>
    </message>
    <message>
        <source>Screenshot</source>
        <translation>截图</translation>
    </message>
    <message>
        <source>Whole screen</source>
        <translation>整个屏幕</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>button</comment>
        <translation>取消</translation>
    </message>
    <message>
        <source>Send</source>
        <comment>button</comment>
        <translation>发送</translation>
    </message>
    <message>
        <source>The whole screen will be sent. Drag over the picture to send only a part of it.</source>
        <translation>将发送整个屏幕。在图片上拖动可只发送其中一部分。</translation>
    </message>
    <message>
        <source>Only the marked part (%1 × %2) will be sent.</source>
        <translation>只发送标记的部分（%1 × %2）。</translation>
    </message>
</context>
<context>
    <name>SelfSupport</name>
    <message>
        <source>Self-Service</source>
        <translation>自助服务</translation>
    </message>
    <message>
        <source>Search and read document center and FAQ to resolve issues.</source>
        <translation>搜索并阅读文档中心和常见问题，解决您的问题。</translation>
    </message>
    <message>
        <source>Document Center</source>
        <translation>文档中心</translation>
    </message>
    <message>
        <source>FAQ</source>
        <translation>常见问题</translation>
    </message>
    <message>
        <source>Read More</source>
        <translation>了解更多</translation>
    </message>
    <message>
        <source>Learn about the</source>
        <translation>了解</translation>
    </message>
    <message>
        <source>and</source>
        <translation>和</translation>
    </message>
    <message>
        <source>Privacy Policy</source>
        <translation>隐私政策</translation>
    </message>
    <message>
        <source>TARVO ID Service Agreement</source>
        <translation>TARVO ID 服务协议</translation>
    </message>
    <message>
        <source>Opens the privacy policy in your web browser</source>
        <translation>在网页浏览器中打开隐私政策</translation>
    </message>
    <message>
        <source>Opens the service agreement in your web browser</source>
        <translation>在网页浏览器中打开服务协议</translation>
    </message>
</context>
<context>
    <name>SelfSupportModule</name>
    <message>
        <source>Opens %1 in your web browser</source>
        <translation>在网页浏览器中打开%1</translation>
    </message>
</context>
<context>
    <name>SubmissionPreview</name>
    <message>
        <source>What is sent with the ticket</source>
        <translation>随工单发送的内容</translation>
    </message>
    <message>
        <source>Ticket</source>
        <translation>工单</translation>
    </message>
    <message>
        <source>Only the beginning is shown. The whole log is in %1.</source>
        <translation>仅显示开头部分，完整日志位于 %1。</translation>
    </message>
    <message>
        <source>System log</source>
        <translation>系统日志</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>类别</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>标题</translation>
    </message>
    <message>
        <source>Content</source>
        <translation>内容</translation>
    </message>
    <message>
        <source>E-mail</source>
        <translation>邮箱</translation>
    </message>
    <message>
        <source>System information</source>
        <translation>系统信息</translation>
    </message>
    <message>
        <source>Attachments</source>
        <translation>附件</translation>
    </message>
    <message>
        <source>none</source>
        <translation>无</translation>
    </message>
    <message>
        <source>%1, holding %2</source>
        <translation>%1，内含 %2</translation>
    </message>
    <message>
        <source>being collected</source>
        <translation>正在收集</translation>
    </message>
    <message>
        <source>not available: %1</source>
        <translation>不可用：%1</translation>
    </message>
    <message>
        <source>not sent</source>
        <translation>不发送</translation>
    </message>
    <message>
        <source>missing</source>
        <translation>缺失</translation>
    </message>
    <message>
        <source>The system log is still being collected. Close this window and open it again in a moment to see it.</source>
        <translation>系统日志仍在收集中。请关闭此窗口，稍后再打开查看。</translation>
    </message>
    <message>
        <source>The system journal holds no messages that this account may read, so the log sent is empty.</source>
        <translation>系统日志中没有此账户可读取的消息，因此发送的日志为空。</translation>
    </message>
    <message>
        <source>The system log has not been collected yet.</source>
        <translation>系统日志尚未收集。</translation>
    </message>
    <message>
        <source>The system log could not be collected.</source>
        <translation>无法收集系统日志。</translation>
    </message>
    <message>
        <source>The system log could not be collected: %1</source>
        <translation>无法收集系统日志：%1</translation>
    </message>
    <message>
        <source>Close</source>
        <comment>button</comment>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>SuccessWidget</name>
    <message>
        <source>Submission Successful</source>
        <translation>提交成功</translation>
    </message>
    <message>
        <source>Please pay attention to your email, we will send the progress and results there.</source>
        <translation>请留意您的邮箱，我们会将处理进度和结果发送到该邮箱。</translation>
    </message>
    <message>
        <source>Write Again</source>
        <translation>再写一条</translation>
    </message>
    <message>
        <source>Done</source>
        <comment>button</comment>
        <translation>完成</translation>
    </message>
    <message>
        <source>Copy</source>
        <comment>button</comment>
        <translation>复制</translation>
    </message>
    <message>
        <source>Copy the ticket number</source>
        <translation>复制工单编号</translation>
    </message>
    <message>
        <source>Copied</source>
        <comment>button</comment>
        <translation>已复制</translation>
    </message>
    <message>
        <source>Ticket number: %1</source>
        <translation>工单编号：%1</translation>
    </message>
</context>
<context>
    <name>SystemLogOption</name>
    <message>
        <source>(Your personal information will not be collected when uploading logs)</source>
        <translation>（上传日志时不会收集您的个人信息）</translation>
    </message>
    <message>
        <source>Collecting the system log...</source>
        <translation>正在收集系统日志...</translation>
    </message>
</context>
<context>
    <name>TicketDraft</name>
    <message>
        <source>The title, content and email are required, please fill in and submit it again</source>
        <translation>标题、内容和邮箱为必填项，请填写后重新提交</translation>
    </message>
    <message>
        <source>The title and content are required, please fill in and submit it again</source>
        <translation>标题和内容为必填项，请填写后重新提交</translation>
    </message>
    <message>
        <source>The content and email are required, please fill in and submit it again</source>
        <translation>内容和邮箱为必填项，请填写后重新提交</translation>
    </message>
    <message>
        <source>The title and email are required, please fill in and submit it again</source>
        <translation>标题和邮箱为必填项，请填写后重新提交</translation>
    </message>
    <message>
        <source>The title is required, please fill in and submit again</source>
        <translation>标题为必填项，请填写后重新提交</translation>
    </message>
    <message>
        <source>The content is required, please fill in and submit again</source>
        <translation>内容为必填项，请填写后重新提交</translation>
    </message>
    <message>
        <source>The email is required, please fill in and submit again</source>
        <translation>邮箱为必填项，请填写后重新提交</translation>
    </message>
</context>
<context>
    <name>TicketSubmission</name>
    <message>
        <source>Please choose a category for your ticket. When the lists are empty, the categories are still being loaded from the server: wait a moment and try again.</source>
        <translation>请为工单选择分类。如果列表为空，说明分类仍在从服务器加载：请稍候再试。</translation>
    </message>
    <message>
        <source>The email address is incorrect</source>
        <translation>邮箱地址不正确</translation>
    </message>
    <message>
        <source>The system log could not be prepared, so the ticket was not sent.%1
Try again, or turn off &quot;Upload log&quot; to send the ticket without it.</source>
        <translation>系统日志未能准备好，工单未发送。%1
请重试，或关闭“上传日志”后不带日志发送。</translation>
    </message>
    <message>
        <source>Network error, please check the network and try again</source>
        <translation>网络异常，请检查网络后重试</translation>
    </message>
    <message>
        <source>The server could not take the ticket (error %1). Your text and attachments are kept; please try again later.</source>
        <translation>服务器无法接收工单（错误 %1）。您填写的内容和附件均已保留，请稍后重试。</translation>
    </message>
    <message>
        <source>The server&apos;s answer could not be read, so it is not known whether your ticket was filed. Please check your e-mail before you submit it again.</source>
        <translation>无法读取服务器的应答，因此无法确定工单是否已提交。再次提交前请先查看邮箱。</translation>
    </message>
    <message>
        <source>The connection to the server was lost while the ticket was being sent, so it was not filed. Your text and attachments are kept; please try again.</source>
        <translation>发送工单时与服务器的连接中断，工单未提交。您填写的内容和附件均已保留，请重试。</translation>
    </message>
    <message>
        <source>The connection to the server was lost before it answered, so it is not known whether your ticket was filed. Please check your e-mail before you submit it again.</source>
        <translation>服务器应答前连接已中断，因此无法确定工单是否已提交。再次提交前请先查看邮箱。</translation>
    </message>
    <message>
        <source>Server connection error, please try later</source>
        <translation>服务器连接异常，请稍后重试</translation>
    </message>
    <message>
        <source>The server has not started taking the ticket yet. Still waiting...</source>
        <translation>服务器尚未开始接收工单，仍在等待...</translation>
    </message>
    <message>
        <source>The server did not answer in time, so it is not known whether your ticket was filed. Please check your e-mail before you submit it again.</source>
        <translation>服务器未及时响应，无法确定工单是否已提交。再次提交前请先查看邮箱。</translation>
    </message>
    <message>
        <source>What was sent is listed under &quot;My tickets&quot;.</source>
        <translation>已发送的内容列在“我的工单”中。</translation>
    </message>
</context>
<context>
    <name>UserLoginWidget</name>
    <message>
        <source>TARVO ID Sign In</source>
        <translation>登录 TARVO ID</translation>
    </message>
    <message>
        <source>To get better services, please sign in</source>
        <translation>登录后可获得更好的服务</translation>
    </message>
    <message>
        <source>Sign In</source>
        <comment>button</comment>
        <translation>登录</translation>
    </message>
    <message>
        <source>Register here</source>
        <translation>立即注册</translation>
    </message>
</context>
<context>
    <name>UserTitleBar</name>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>帐户</translation>
    </message>
    <message>
        <source>Sign in with your TARVO ID</source>
        <translation>使用 TARVO ID 登录</translation>
    </message>
    <message>
        <source>Signed in as %1; opens the account menu</source>
        <translation>已登录为 %1；打开帐户菜单</translation>
    </message>
</context>
</TS>
