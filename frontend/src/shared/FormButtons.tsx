// The buttons that end a form, "保存" and "取消", each held while the form is being sent.
import { Save, X } from 'lucide-react';
import { primaryButtonClass, secondaryButtonClass } from './styles';

export interface FormButtonProps {
  disabled: boolean;
  onClick: () => void;
  /** Classes added to the button's own, for its place in the form's layout. */
  className?: string;
}

const withExtra = (base: string, extra?: string) => (extra ? `${base} ${extra}` : base);

export function SaveButton({ disabled, onClick, className }: FormButtonProps) {
  return (
    <button type="button" className={withExtra(primaryButtonClass, className)} disabled={disabled} onClick={onClick}>
      <Save size={18} />
      保存
    </button>
  );
}

export function CancelButton({ disabled, onClick, className }: FormButtonProps) {
  return (
    <button type="button" className={withExtra(secondaryButtonClass, className)} disabled={disabled} onClick={onClick}>
      <X size={18} />
      取消
    </button>
  );
}
