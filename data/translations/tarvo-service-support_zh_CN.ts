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
</context>
<context>
    <name>Htk::DialogCloseButton</name>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>Htk::TitleBar</name>
    <message>
        <source>Menu</source>
        <translation>主菜单</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>最大化</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Theme</source>
        <translation>主题</translation>
    </message>
    <message>
        <source>Light Theme</source>
        <translation>浅色主题</translation>
    </message>
    <message>
        <source>Dark Theme</source>
        <translation>深色主题</translation>
    </message>
    <message>
        <source>System Theme</source>
        <translation>跟随系统</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>还原</translation>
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
