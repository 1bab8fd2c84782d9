<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ContactUs</name>
    <message>
        <source>Contact Us</source>
        <translation>联系我们</translation>
    </message>
</context>
<context>
    <name>CustomerChatWidget</name>
    <message>
        <source>Online Support</source>
        <translation>在线客服</translation>
    </message>
    <message>
        <source>%1 is at your service</source>
        <translation>%1 为您服务</translation>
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
        <source>Cannot send an empty message</source>
        <translation>不能发送空消息</translation>
    </message>
    <message>
        <source>Cannot send messages more than 1000 characters </source>
        <translation>不能发送超过 1000 个字符的消息</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Customer service is busy, please wait patiently</source>
        <translation>客服忙，请耐心等待</translation>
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
        <source>Network error - Cannot send messages</source>
        <translation>网络错误，无法发送消息</translation>
    </message>
    <message>
        <source>No more than 10 MB please</source>
        <translation>请不要超过 10 MB</translation>
    </message>
    <message>
        <source>Online service is not available now</source>
        <translation>在线客服暂时不可用</translation>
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
        <source>Sent you a file</source>
        <translation>给您发送了一个文件</translation>
    </message>
    <message>
        <source>Sent you a picture</source>
        <translation>给您发送了一张图片</translation>
    </message>
    <message>
        <source>Session closed</source>
        <translation>会话已结束</translation>
    </message>
    <message>
        <source>Session created</source>
        <translation>会话已建立</translation>
    </message>
    <message>
        <source>System versions</source>
        <translation>系统版本</translation>
    </message>
    <message>
        <source>Talk to a real agent</source>
        <translation>转人工客服</translation>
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
        <source>View history</source>
        <translation>查看历史消息</translation>
    </message>
    <message>
        <source>Welcome to contact us, please describe your questions, and press Enter to send messages</source>
        <translation>欢迎咨询，请描述您的问题，按回车键发送消息</translation>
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
</context>
<context>
    <name>MessageConsultation</name>
    <message>
        <source>Consults</source>
        <translation>留言咨询</translation>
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
        <source>Support</source>
        <translation>服务与支持</translation>
    </message>
    <message>
        <source>Support helps users get official services and technical support in various manners.</source>
        <translation>服务与支持帮助用户通过多种方式获得官方服务和技术支持。</translation>
    </message>
</context>
<context>
    <name>SelfSupport</name>
    <message>
        <source>Self-Service</source>
        <translation>自助服务</translation>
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
</context>
</TS>
