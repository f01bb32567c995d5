// The composer's own texts.

export const MESSAGE_PLACEHOLDER = 'Type a message...';
export const EMOJI_BUTTON_TITLE = 'Emoji';
export const GIF_BUTTON_TEXT = 'GIF';
export const GIF_BUTTON_TITLE = 'Send a GIF';
export const REPLYING_TO = 'Replying to';
export const ATTACH_LABEL = 'Attach files';
export const SEND_LABEL = 'Send';
export const CANCEL_REPLY_LABEL = 'Cancel reply';
export const REMOVE_ATTACHMENT_LABEL = 'Remove attachment';
export const ACCEPTED_FILES = 'image/*,video/mp4,video/webm';
